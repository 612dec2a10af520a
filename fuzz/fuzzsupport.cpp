// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/fuzzsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

// Takes every message and drops it; quietLog installs it as Qt's handler.
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

QTemporaryDir &scratch()
{
    // Made once, on first use, and kept until the process ends, so every input is written into the
    // same folder; a folder that cannot be made stops the run at once instead of letting files go
    // elsewhere.
    static QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "fuzz: cannot make a temporary folder\n");
        std::abort();
    }
    return dir;
}

} // namespace

namespace FuzzSupport {

void quietLog()
{
    // Any value but exactly "1", an unset variable included, drops the log.
    if (qEnvironmentVariable("TIDVARN_FUZZ_LOG") != QLatin1String("1"))
        qInstallMessageHandler(dropMessage);
}

QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

QString commandOutput(const uint8_t *data, size_t size)
{
    QTextStream stream(bytes(data, size));
    return stream.readAll().trimmed();
}

QString filePath(const QString &name)
{
    return scratch().filePath(name);
}

QString writeFile(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = filePath(name);
    QFile file(path);
    // A short write aborts too, so a parser never reads a file that holds less than the input.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes(data, size)) != qint64(size)) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

void fail(const char *what, const QString &detail)
{
    // Printed before abort(), so the message is the last thing the fuzzer shows beside the crash.
    std::fprintf(stderr, "fuzz: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

} // namespace FuzzSupport
