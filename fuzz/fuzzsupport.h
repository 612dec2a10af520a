// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What the fuzz targets share: a quiet log, inputs turned into the files or
// command output the parsers read, and a way to stop on a broken promise.
namespace FuzzSupport {

// Drops Qt's log: the parsers log every odd line they leave out, which would
// drown the fuzzer's own output. TIDVARN_FUZZ_LOG=1 keeps it.
void quietLog();

QByteArray bytes(const uint8_t *data, size_t size);

// The bytes as CommandRunner::run hands a program's output on: decoded in
// the locale's encoding and trimmed.
QString commandOutput(const uint8_t *data, size_t size);

// Writes the bytes to the file name in a private temporary folder made on
// first use, and returns its path.
QString writeFile(const QString &name, const uint8_t *data, size_t size);
QString filePath(const QString &name);

// A property of the parser's result that must hold for every input failed:
// prints what and aborts, so the fuzzer keeps the input as a crash.
[[noreturn]] void fail(const char *what, const QString &detail = QString());

} // namespace FuzzSupport
