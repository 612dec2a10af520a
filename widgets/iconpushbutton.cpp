// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/iconpushbutton.h"

#include <QGraphicsDropShadowEffect>

IconPushButton::IconPushButton(QWidget *parent)
    : QPushButton(parent)
{
    // Icons are drawn at 20×20, whatever their source size.
    setIconSize(m_iconSize);
}

void IconPushButton::setLeftIcon(const QIcon &icon)
{
    m_leftIcon = icon;
    setIcon(icon);
}

void IconPushButton::setShadowRadius(int radius)
{
    m_shadowRadius = radius;
    // Removes the earlier shadow first; Qt deletes a replaced effect, so repeated calls don't pile
    // up effects.
    setGraphicsEffect(nullptr);
    if (radius == 0)
        return;
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(15);
    // The value is used as the alpha of black, from 0 to 255; 80 gives a faint, centred glow.
    shadow->setColor(QColor(0, 0, 0, radius));
    shadow->setOffset(0, 0);
    setGraphicsEffect(shadow);
}
