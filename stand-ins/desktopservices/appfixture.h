// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "installedapp.h"

#include <QList>
#include <QString>

// The installed applications of a fixture file (the format is described in
// README.md). Loading lays the fixture's applications/ and icons/ folders
// into a runtime folder, with the @ICONS@ placeholder of Icon lines replaced
// by the runtime icons folder, because the desktop files are read by the
// client and must name icons by absolute path.
class AppFixture
{
public:
    explicit AppFixture(const QString &fixturePath);

    // Reads the fixture and copies its folders into dataDir (created when
    // missing; files of the same names are replaced). False on a fixture
    // that cannot be used; errorString() says why.
    bool load(const QString &dataDir);

    QList<InstalledApp> apps() const { return m_apps; }
    QString errorString() const { return m_error; }

private:
    bool copyFolder(const QString &name, const QString &dataDir);
    bool parseApps(const QByteArray &json, const QString &dataDir);

    QString m_fixturePath;
    QList<InstalledApp> m_apps;
    QString m_error;
};
