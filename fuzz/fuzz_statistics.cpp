// SPDX-License-Identifier: GPL-3.0-or-later
// The clean statistics file: whatever another program left in settings.ini
// reads as three numbers, and what the store writes reads back the same.
#include "app/appcore/cleanstatistics.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const CleanStatistics::Values values = CleanStatistics::parse(FuzzSupport::bytes(data, size));
    if (values.lastTime < 0)
        FuzzSupport::fail("a negative time was read");
    const QByteArray written = CleanStatistics::text(values);
    if (!(CleanStatistics::parse(written) == values))
        FuzzSupport::fail("the statistics do not read back as written", QString::fromLatin1(written));
    return 0;
}
