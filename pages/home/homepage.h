// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <memory>

class InfoCenter;

namespace Ui {
class HomePage;
}

// The dashboard: the machine's facts, read once, and the clean statistics,
// refreshed whenever the page is selected.
class HomePage : public QWidget
{
    Q_OBJECT
public:
    explicit HomePage(QWidget *parent = nullptr);
    ~HomePage() override;

    // "刚刚", "%1分钟前" … "太久之前了" for a clean that many seconds ago.
    static QString elapsedText(quint64 seconds);

signals:
    void showClean();

public slots:
    void updateCleanInfo();

private:
    InfoCenter *m_infoCenter;
    // In the form, cmp* is the computer's panel (cmpCover its picture) and
    // label to label_7 are the fixed captions beside the values.
    std::unique_ptr<Ui::HomePage> m_ui;
};
