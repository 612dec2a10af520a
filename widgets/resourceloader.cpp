// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/resourceloader.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(res);
    Q_INIT_RESOURCE(hidpi);
}

void ResourceLoader::load()
{
    initResources();
}
