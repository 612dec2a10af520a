// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

// The main group ("[Desktop Entry]") of a desktop entry file, read the way
// the desktop's own services read it: "#" comments, other groups ignored,
// string escapes (\s \n \t \r \\) undone, a later duplicate key wins. Our own
// small reader, so that the stand-ins do not share the client's parser and
// cannot share its faults either.
class DesktopEntry
{
public:
    // Files larger than this are not desktop entries; we do not read them.
    static constexpr qint64 maxSize = 1024 * 1024;

    explicit DesktopEntry(const QString &path);

    // False when the file cannot be read, is too large or has no main
    // group; errorString() says why.
    bool isValid() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    // The value with its escapes undone; empty when the key is missing.
    QString value(const QString &key) const { return m_values.value(key); }
    // True for "true" and "1", as the desktop's own readers take it.
    bool boolValue(const QString &key) const;

private:
    // Reads the main group; false when there is none.
    bool parse(const QString &text);

    QHash<QString, QString> m_values;
    QString m_error;
};
