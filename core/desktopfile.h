#pragma once

#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QVariant>

// One desktop entry file, for one short operation: read its name, icon and
// autostart state, switch it, or copy it. Reads and rewrites both go through
// our own parse of the main group (readGroup), never through QSettings.
class DesktopFile
{
public:
    // Key-sorted main group of an entry file.
    using Group = QMap<QString, QVariant>;

    explicit DesktopFile(const QString &path);

    QString getName() const;
    QString getIcon() const;
    bool isStartup() const;
    // Rewrites the file with "Hidden" = !enabled. False when it could not be
    // written; the file is then unchanged.
    bool setStartup(bool enabled);
    // Writes the main group with "Hidden" = false to target.
    bool copyTo(const QString &target) const;

    static Group readGroup(const QString &path, const QString &group);
    static bool writeGroup(const Group &map, const QString &path, const QString &group);

    // A new autostart entry for a program or script.
    static QString programEntryText(const QFileInfo &file);
    static QString programEntryPath(const QString &autostartDir, const QFileInfo &file);

private:
    Group mainGroupValues() const;

    QString m_path;
};
