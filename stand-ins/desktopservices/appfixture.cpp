// SPDX-License-Identifier: GPL-3.0-or-later
#include "appfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>

namespace {

// Replaced only inside Icon lines of copied .desktop files, and there by the absolute path of the
// runtime icons folder.
const QString iconsPlaceholder = QStringLiteral("@ICONS@");

// Reports an entry that is left out while parsing carries on with the rest.
void warn(const QString &text)
{
    QTextStream(stderr) << "tidvarn-desktop-standin: " << text << '\n';
}

// A 64-bit field: a JSON number for values up to 2^53, or a string of digits
// for the full range.
bool readInt64(const QJsonValue &value, qint64 *out)
{
    // A missing or null field reads as 0 and counts as valid.
    if (value.isUndefined() || value.isNull()) {
        *out = 0;
        return true;
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Doubles hold every integer only up to 2^53, so fractions and larger magnitudes fail: 1.5
        // and 1e17 are rejected, 9007199254740992 is accepted.
        if (std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
            return false;
        *out = qint64(number);
        return true;
    }
    if (value.isString()) {
        // Base-10 digits cover the whole qint64 range; text like "12a" or a value past the range
        // sets ok to false.
        bool ok = false;
        *out = value.toString().toLongLong(&ok, 10);
        return ok;
    }
    return false;
}

} // namespace

AppFixture::AppFixture(const QString &fixturePath)
    : m_fixturePath(QFileInfo(fixturePath).absoluteFilePath())
{
}

bool AppFixture::load(const QString &dataDir)
{
    // Cleared first so a failed load never leaves apps or an error from an earlier call.
    m_apps.clear();
    m_error.clear();

    QFile file(m_fixturePath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(m_fixturePath, file.errorString());
        return false;
    }
    // The JSON is parsed only after both folders are copied, so a malformed fixture is reported
    // with its files already laid out.
    const QByteArray json = file.readAll();

    if (!QDir().mkpath(dataDir)) {
        m_error = QStringLiteral("cannot create %1").arg(dataDir);
        return false;
    }
    // Copying replaces files: never onto the fixture itself.
    if (QFileInfo(dataDir).canonicalFilePath() == QFileInfo(m_fixturePath).absoluteDir().canonicalPath()) {
        m_error = QStringLiteral("the runtime folder %1 is the fixture's own folder").arg(dataDir);
        return false;
    }
    // A folder missing beside the fixture is skipped rather than treated as an error.
    if (!copyFolder(QStringLiteral("applications"), dataDir) || !copyFolder(QStringLiteral("icons"), dataDir))
        return false;
    return parseApps(json, dataDir);
}

bool AppFixture::copyFolder(const QString &name, const QString &dataDir)
{
    const QDir source(QFileInfo(m_fixturePath).absolutePath() + QLatin1Char('/') + name);
    if (!source.exists())
        return true;
    // For example, with dataDir /run/x, an Icon line reading @ICONS@/a.png becomes
    // /run/x/icons/a.png.
    const QString iconsDir = QDir(dataDir).absoluteFilePath(QStringLiteral("icons"));
    // Matches the plain key and localized keys such as "Icon[de] =", but not keys that merely
    // start with Icon, like IconTheme.
    static const QRegularExpression iconLine(QStringLiteral("^Icon(\\[[^\\]]*\\])?\\s*="));

    QDirIterator it(source.absolutePath(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        // Keeps subfolders: applications/sub/a.desktop is written to
        // dataDir/applications/sub/a.desktop.
        const QString to = QDir(dataDir).absoluteFilePath(name + QLatin1Char('/') + source.relativeFilePath(from));
        QDir().mkpath(QFileInfo(to).absolutePath());
        // QFile::copy refuses to overwrite, so an earlier copy is removed first.
        QFile::remove(to);

        bool copied = false;
        if (from.endsWith(QLatin1String(".desktop"))) {
            QFile in(from);
            QFile out(to);
            if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) {
                // Splitting and rejoining on '\n' keeps a trailing newline as an empty last
                // element, and a '\r' stays at its line's end.
                QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
                for (QString &line : lines) {
                    if (iconLine.match(line).hasMatch())
                        line.replace(iconsPlaceholder, iconsDir);
                }
                copied = out.write(lines.join(QLatin1Char('\n')).toUtf8()) >= 0 && out.flush();
            }
        } else {
            // Other files, such as icons, are copied byte for byte.
            copied = QFile::copy(from, to);
        }
        if (!copied) {
            m_error = QStringLiteral("cannot copy %1 to %2").arg(from, to);
            return false;
        }
    }
    return true;
}

bool AppFixture::parseApps(const QByteArray &json, const QString &dataDir)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        m_error = QStringLiteral("%1 is not JSON: %2 at byte %3")
                      .arg(m_fixturePath, parseError.errorString())
                      .arg(parseError.offset);
        return false;
    }
    // The top level must be an object whose "applications" value is an array; anything else
    // rejects the whole fixture.
    if (!document.isObject() || !document.object().value(QStringLiteral("applications")).isArray()) {
        m_error = QStringLiteral("%1 has no \"applications\" list").arg(m_fixturePath);
        return false;
    }

    const QDir fixtureDir = QFileInfo(m_fixturePath).absoluteDir();
    const QJsonArray entries = document.object().value(QStringLiteral("applications")).toArray();
    for (int i = 0; i < entries.size(); ++i) {
        // A bad entry is dropped with a warning, and its index still counts toward later entries'
        // numbers.
        if (!entries.at(i).isObject()) {
            warn(QStringLiteral("application %1 of %2 is not an object, left out").arg(i).arg(m_fixturePath));
            continue;
        }
        const QJsonObject entry = entries.at(i).toObject();
        InstalledApp app;
        // Missing strings read as empty and a missing flag reads as false.
        app.id = entry.value(QStringLiteral("id")).toString();
        app.name = entry.value(QStringLiteral("name")).toString();
        app.extra = entry.value(QStringLiteral("extra")).toString();
        app.flag = entry.value(QStringLiteral("flag")).toBool();
        // One malformed number drops the entire entry, not just that field.
        if (!readInt64(entry.value(QStringLiteral("value1")), &app.value1)
            || !readInt64(entry.value(QStringLiteral("value2")), &app.value2)) {
            warn(QStringLiteral("application %1 of %2: value1 and value2 must be whole numbers, left out")
                     .arg(i)
                     .arg(m_fixturePath));
            continue;
        }
        // A non-object "properties" reads as empty; non-string values are dropped one by one.
        const QJsonObject properties = entry.value(QStringLiteral("properties")).toObject();
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            if (it.value().isString())
                app.properties.insert(it.key(), it.value().toString());
            else
                warn(QStringLiteral("application %1 of %2: property %3 is not a string, left out")
                         .arg(i)
                         .arg(m_fixturePath, it.key()));
        }

        // The copy in the runtime folder when there is one, else the file
        // beside the fixture; absolute and empty paths stay as they are.
        const QString desktopFile = entry.value(QStringLiteral("desktopFile")).toString();
        if (desktopFile.isEmpty() || QDir::isAbsolutePath(desktopFile)) {
            app.desktopFile = desktopFile;
        } else {
            // cleanPath collapses ".." segments, so "../a.desktop" resolves against the folder.
            const QString copy = QDir::cleanPath(QDir(dataDir).absoluteFilePath(desktopFile));
            app.desktopFile = QFileInfo::exists(copy) ? copy
                                                      : QDir::cleanPath(fixtureDir.absoluteFilePath(desktopFile));
        }
        // Apps keep the fixture's order.
        m_apps.append(app);
    }
    // Succeeds even when every entry was left out, giving an empty list.
    return true;
}
