// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/menuitemview.h"

#include "widgets/imageview.h"

#include <DLabel>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>

DWIDGET_USE_NAMESPACE

namespace {

void setCheckedProperty(QWidget *widget, bool checked)
{
    // A style sheet can select on this dynamic property, for example [checked="true"].
    widget->setProperty("checked", checked);
    // Style sheets read properties only when polishing; without unpolish and polish the new state
    // would not change the look.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

MenuItemView::MenuItemView(QWidget *parent)
    : QPushButton(parent)
    , m_text(new DLabel)
    , m_icon(new ImageView)
{
    setFlat(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setObjectName(QStringLiteral("MenuText"));
    setObjectName(QStringLiteral("MenuItem"));

    m_icon->setObjectName(QStringLiteral("MenuIcon"));
    m_icon->setScaledContents(true);
    // The picture is scaled to fill this fixed 18×18 box.
    m_icon->setFixedSize(18, 18);

    setMinimumHeight(48);

    auto *layout = new QHBoxLayout(this);
    // The text starts at 24 + 18 + 7 = 49 pixels from the left edge.
    layout->setContentsMargins(24, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->setSpacing(7);
    layout->addWidget(m_icon);
    layout->addWidget(m_text);
}

void MenuItemView::setIconAndText(const QPixmap &icon, const QString &text)
{
    m_icon->setPixmap(icon);
    m_text->setText(text);
}

void MenuItemView::setChecked(bool checked)
{
    setCheckedProperty(m_text, checked);
    setCheckedProperty(m_icon, checked);
    // The children's properties are set before the button's own state changes.
    QPushButton::setChecked(checked);
}

void MenuItemView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Ignored keys travel on to the parent widget, which can handle them for the whole menu.
        event->ignore();
        break;
    default:
        QPushButton::keyPressEvent(event);
    }
}
