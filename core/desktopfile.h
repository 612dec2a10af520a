#pragma once

#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QVariant>

class QSettings;

// One desktop entry file, for one short operation: read its name, icon and
// autostart state, switch it, or copy it. Changes rewrite the main group
// from our own parse of the file, never through QSettings.
class DesktopFile
{
public:
    // Key-sorted main group of an entry file.
    using Group = QMap<QString, QVariant>;

    explicit DesktopFile(const QString &path);
    ~DesktopFile();
    DesktopFile(const DesktopFile &) = delete;
    DesktopFile &operator=(const DesktopFile &) = delete;

    QString getName() const;
    QString getIcon() const;
    bool isStartup() const;
    // Rewrites the file with "Hidden" = !enabled. False when it could not be
    // written; the file is then unchanged.
    bool setStartup(bool enabled);
    // Writes the main group with "Hidden" = false to target.
    bool copyTo(const QString &target) const;
    // Re-reads the file into the settings view.
    void sync();

    static Group readGroup(const QString &path, const QString &group);
    static bool writeGroup(const Group &map, const QString &path, const QString &group);

    // A new autostart entry for a program or script.
    static QString programEntryText(const QFileInfo &file);
    static QString programEntryPath(const QString &autostartDir, const QFileInfo &file);

private:
    QString m_path;
    QSettings *m_settings;
};
