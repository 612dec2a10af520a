/*
 * Gives the process one shared SignalMapper, created on the first call.
 */
#include "app/signalmapper.h"

SignalMapper *SignalMapper::instance()
{
    static SignalMapper *mapper = new SignalMapper;
    return mapper;
}
