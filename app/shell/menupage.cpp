// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/menupage.h"

#include "widgets/hidpipixmap.h"
#include "widgets/menuitemview.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

MenuPage::MenuPage(QWidget *parent)
    : DFrame(parent)
    , m_layout(new QVBoxLayout(this))
    , m_highlight(new QLabel(this))
    , m_versionLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("MenuPage"));
    // The main window's row gives the remaining width to the page stack.
    setFixedWidth(120);

    m_layout->setContentsMargins(0, 15, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignTop);

    m_highlight->setPixmap(HiDpiPixmap::load(QStringLiteral(":/imgs/menu_bg.png")));
    m_highlight->setScaledContents(true);
    m_highlight->hide();
    // One picture shared by all entries, moved onto whichever is selected; lowered so the entries
    // paint over it.
    m_highlight->lower();

    // Delayed so that the main window has added and laid out the entries; earlier, itemAt(0) finds
    // nothing or a zero geometry. Selecting emits onMenuSelected(0).
    QTimer::singleShot(100, this, [this] { selectItem(0); });

    m_versionLabel->setOpenExternalLinks(true);
    // Styled by the application's sheet, like the title.
    m_versionLabel->setObjectName(QStringLiteral("VersionLabel"));
    m_versionLabel->setWordWrap(true);
}

// Laying out its rich text is the dearest step of the menu (about 6 ms, most
// of it the first CJK font), so the window sets it after its first frame.
void MenuPage::showVersion()
{
    const QString menuText = tr(
        "<span>版本 %1</span><br></br>"
        "<a style='color:#32bc84' href='mailto:feedback@tarvoni.com?subject=[UOS-KORRIMO]&body='>意见/反馈</a><br></br>"
        "<a style='color:#32bc84' href='https://www.tarvoni.com'>@Tarvoni</a>");
    m_versionLabel->setText(menuText.arg(QCoreApplication::applicationVersion()));
    // Sized to its text first, so that placeVersionLabel() uses the label's real height.
    m_versionLabel->adjustSize();
    placeVersionLabel();
}

void MenuPage::placeVersionLabel()
{
    // Pinned 25 px from the left and 20 px above the bottom: a 660 px tall menu and a 60 px label
    // give y = 580.
    m_versionLabel->move(25, height() - m_versionLabel->height() - 20);
}

void MenuPage::addMenuItem(MenuItemView *item)
{
    // The index is looked up at click time, so it always matches the layout.
    connect(item, &QPushButton::clicked, this, [this, item] { selectItem(m_layout->indexOf(item)); });
    m_layout->addWidget(item, 0);
}

void MenuPage::selectItem(int index)
{
    // itemAt() gives null for any index out of range, including -1, so a bad index changes and
    // emits nothing.
    QLayoutItem *layoutItem = m_layout->itemAt(index);
    if (!layoutItem || !layoutItem->widget())
        return;
    m_highlight->show();
    m_highlight->setGeometry(layoutItem->widget()->geometry());

    // indexOf() gives -1 for any entry not in this layout, so only the entry at index ends up
    // checked.
    const auto items = findChildren<MenuItemView *>();
    for (MenuItemView *item : items)
        item->setChecked(m_layout->indexOf(item) == index);

    // Emitted even when that entry was already selected, so the page is refreshed again.
    emit onMenuSelected(index);
}

void MenuPage::keyPressEvent(QKeyEvent *event)
{
    const int count = m_layout->count();
    // -1 when the focused widget is not one of the entries; the key then goes to DFrame.
    const int current = m_layout->indexOf(focusWidget());
    int next = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        next = current - 1;
        break;
    case Qt::Key_Down:
        next = current + 1;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    default:
        break;
    }
    // Other keys leave next at -1; Up on the first entry (-1) or Down on the last (count) go to
    // DFrame, so the focus never wraps.
    if (current < 0 || next < 0 || next >= count) {
        DFrame::keyPressEvent(event);
        return;
    }
    m_layout->itemAt(next)->widget()->setFocus(Qt::TabFocusReason);
    selectItem(next);
}

void MenuPage::resizeEvent(QResizeEvent *event)
{
    DFrame::resizeEvent(event);
    // Keeps the label at the bottom whenever the height changes.
    placeVersionLabel();
}
