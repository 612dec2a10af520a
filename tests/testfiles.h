// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <ftw.h>

// Fixture files written and read by several tests.

// Writes bytes to path, making its folders; fails the test when it cannot.
inline void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
    file.close();
    if (permissions)
        QVERIFY(file.setPermissions(permissions));
}

// The file's bytes, or nothing when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sizes of every non-folder below path, links as links, mounts entered:
// what an independent look at the disk sees.
inline quint64 bytesOnDisk(const QString &path)
{
    static quint64 sum;
    sum = 0;
    nftw(
        QFile::encodeName(path).constData(),
        [](const char *, const struct stat *st, int type, FTW *) {
            if (type != FTW_D && type != FTW_DP && type != FTW_DNR)
                sum += quint64(st->st_size);
            return 0;
        },
        16, FTW_PHYS);
    return sum;
}
