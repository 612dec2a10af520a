// SPDX-License-Identifier: GPL-3.0-or-later
// systemctl's unit file listing and a unit's "cat", both from the same bytes.
#include "core/system/servicetool.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString output = FuzzSupport::commandOutput(data, size);
    // Every unit is handed to systemctl, through pkexec for changes.
    for (const ServiceTool::UnitFile &unitFile : ServiceTool::parseUnitFiles(output)) {
        if (unitFile.unit.isEmpty() || unitFile.unit.startsWith(QLatin1Char('-')))
            FuzzSupport::fail("unusable unit:", unitFile.unit);
        for (const QChar ch : unitFile.unit) {
            if (ch.category() == QChar::Other_Control)
                FuzzSupport::fail("control character in unit:", unitFile.unit);
        }
    }
    const QString description = ServiceTool::parseDescription(output);
    if (description.contains(QLatin1Char('\n')))
        FuzzSupport::fail("description spans lines:", description);
    return 0;
}
