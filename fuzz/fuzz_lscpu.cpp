// SPDX-License-Identifier: GPL-3.0-or-later
// lscpu's output as HostInfo reads the processor from it.
#include "core/system/hostinfo.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const HostInfo::Processor processor = HostInfo::parseLscpu(FuzzSupport::commandOutput(data, size));
    // The home page shows the model on one line.
    if (processor.model.contains(QLatin1Char('\n')) || processor.model.contains(QLatin1Char('@')))
        FuzzSupport::fail("model not cut or simplified:", processor.model);
    if (!processor.clock.endsWith(QLatin1String("GHz")))
        FuzzSupport::fail("clock without its unit:", processor.clock);
    return 0;
}
