// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <DFrame>

class QLabel;
class QVBoxLayout;
class MenuItemView;

// The navigation menu on the left of the main window.
class MenuPage : public Dtk::Widget::DFrame
{
    Q_OBJECT
public:
    explicit MenuPage(QWidget *parent = nullptr);

    void addMenuItem(MenuItemView *item);
    void selectItem(int index);
    // The version and the feedback links at the bottom.
    void showVersion();

    QLabel *highlight() const { return m_highlight; }
    QLabel *versionLabel() const { return m_versionLabel; }

signals:
    void onMenuSelected(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Up and Down (Home and End) move to the neighbouring (first, last)
    // entry and select it; the entries leave these keys to the menu.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeVersionLabel();

    QVBoxLayout *m_layout;
    QLabel *m_highlight;
    QLabel *m_versionLabel;
};
