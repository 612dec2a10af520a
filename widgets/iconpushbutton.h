// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPushButton>

// A push button with a settable icon and an optional drop shadow whose
// opacity is the shadow radius value.
class IconPushButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QIcon leftIcon READ leftIcon WRITE setLeftIcon)
    Q_PROPERTY(int shadowRadius READ shadowRadius WRITE setShadowRadius)
public:
    explicit IconPushButton(QWidget *parent = nullptr);

    QIcon leftIcon() const { return m_leftIcon; }
    void setLeftIcon(const QIcon &icon);
    int shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(int radius);

private:
    QIcon m_leftIcon;
    int m_shadowRadius = 0;
    QSize m_iconSize{20, 20};
};
