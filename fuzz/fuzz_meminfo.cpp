// SPDX-License-Identifier: GPL-3.0-or-later
// "/proc/meminfo" as MemoryInfo::update() reads it.
#include "core/system/memoryinfo.h"
#include "fuzz/fuzzsupport.h"

// Only quiets Qt's log: MemoryInfo reads a plain file, so this target needs no QCoreApplication.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each input becomes the whole meminfo file, written over the last one in the scratch folder,
    // and update() reads it from that path.
    MemoryInfo memory(FuzzSupport::writeFile(QStringLiteral("meminfo"), data, size));
    memory.update();
    // No figure the kernel could report is negative.
    const qint64 figures[] = {memory.total(),        memory.memFree(),   memory.buffers(), memory.shmem(),
                              memory.sReclaimable(), memory.swapTotal(), memory.swapFree()};
    for (const qint64 figure : figures) {
        if (figure < 0)
            FuzzSupport::fail("negative figure", QString::number(figure));
    }
    return 0;
}
