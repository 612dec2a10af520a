// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QLabel>

class QGraphicsColorizeEffect;

// A picture recoloured to one tint, which the style sheet sets through
// qproperty-tintColor.
class ImageView : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QColor tintColor READ tintColor WRITE setTintColor)
public:
    explicit ImageView(QWidget *parent = nullptr);

    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor &color);

private:
    QColor m_tintColor = Qt::red;
    QGraphicsColorizeEffect *m_effect;
};
