// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/imageview.h"

#include <QGraphicsColorizeEffect>

ImageView::ImageView(QWidget *parent)
    : QLabel(parent)
    , m_effect(new QGraphicsColorizeEffect(this))
{
    // Red applies until the style sheet sets tintColor.
    m_effect->setColor(m_tintColor);
    setGraphicsEffect(m_effect);
}

void ImageView::setTintColor(const QColor &color)
{
    m_tintColor = color;
    // The field and the effect stay in step, so the getter reports the tint that is drawn.
    m_effect->setColor(color);
}
