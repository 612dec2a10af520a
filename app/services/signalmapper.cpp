// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/signalmapper.h"

// Built on first call, thread-safely, and never destroyed.
SignalMapper *SignalMapper::instance()
{
    static SignalMapper *mapper = new SignalMapper;
    return mapper;
}
