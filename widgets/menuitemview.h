// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

class ImageView;

namespace Dtk {
namespace Widget {
class DLabel;
}
} // namespace Dtk

// One entry of the navigation menu: a tinted icon and a text. The selected
// state lives in the dynamic property "checked" of both, for the style sheet.
class MenuItemView : public QPushButton
{
    Q_OBJECT
public:
    explicit MenuItemView(QWidget *parent = nullptr);

    void setIconAndText(const QPixmap &icon, const QString &text);

    Dtk::Widget::DLabel *textLabel() const { return m_text; }
    ImageView *iconView() const { return m_icon; }

signals:
    void clicked();

public slots:
    void setChecked(bool checked);

protected:
    // The menu moves between its entries with these keys; a button would
    // otherwise take the arrows to move the focus on by itself.
    void keyPressEvent(QKeyEvent *event) override;

private:
    Dtk::Widget::DLabel *m_text;
    ImageView *m_icon;
};
