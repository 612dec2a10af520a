#include "app/application.h"

#include <QFileInfoList>
#include <QMetaType>

Application::Application(int &argc, char **argv)
    : DApplication(argc, argv)
{
    // The resources live in a static library; pull them in explicitly.
    Q_INIT_RESOURCE(res);
    Q_INIT_RESOURCE(hidpi);
    // Scan and clean jobs hand lists of file entries to the GUI thread through
    // queued signals.
    qRegisterMetaType<QFileInfoList>("QFileInfoList");
}
