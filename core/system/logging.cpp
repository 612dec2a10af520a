// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/logging.h"

#include <QChar>

// Debug lines stay off unless a rule switches them on.
Q_LOGGING_CATEGORY(lcStartup, "tidvarn.startup", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClean, "tidvarn.clean", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUninstall, "tidvarn.uninstall", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAutostart, "tidvarn.autostart", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServices, "tidvarn.services", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSystem, "tidvarn.system", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDBus, "tidvarn.dbus", QtInfoMsg)

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0
// (overlong forms, surrogates and values above U+10FFFF are not well formed).
int utf8SequenceLength(const unsigned char *bytes, int available)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (available < length || bytes[1] < low || bytes[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (!isContinuation(bytes[i]))
            return 0;
    }
    return length;
}

// Characters that would move the terminal's cursor, change its title or
// reorder the text around them.
bool isUnsafeToShow(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph;
}

} // namespace

QString readableName(const QByteArray &name)
{
    QString result;
    result.reserve(name.size());
    const auto *bytes = reinterpret_cast<const unsigned char *>(name.constData());
    const int size = name.size();
    for (int i = 0; i < size;) {
        // Printable ASCII, most names, is taken as it is, a run at a time.
        int plain = i;
        while (plain < size && bytes[plain] >= 0x20 && bytes[plain] < 0x7f && bytes[plain] != '\\')
            ++plain;
        if (plain > i) {
            result += QLatin1String(name.constData() + i, plain - i);
            i = plain;
            continue;
        }
        const int length = utf8SequenceLength(bytes + i, size - i);
        if (length == 0) {
            result += QStringLiteral("\\x%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
            ++i;
            continue;
        }
        const QString text = QString::fromUtf8(name.constData() + i, length);
        const char32_t c = text.toUcs4().value(0);
        if (c == U'\\')
            result += QLatin1String("\\\\");
        else if (isUnsafeToShow(c))
            result += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            result += text;
        i += length;
    }
    return result;
}

QString readableName(const QString &name)
{
    return readableName(name.toUtf8());
}
