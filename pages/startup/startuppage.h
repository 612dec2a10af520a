// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class StartupPage;
}

// Two tabs: the user's autostart applications and, behind a hidden tab
// button, the system's services.
class StartupPage : public QWidget
{
    Q_OBJECT
public:
    explicit StartupPage(QWidget *parent = nullptr);
    ~StartupPage() override;

private slots:
    void on_btnStartup_clicked();
    void on_btnService_clicked();

private:
    std::unique_ptr<Ui::StartupPage> m_ui;
};
