#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class StartupPage;
}

// Autostart applications and system services.
class StartupPage : public QWidget
{
    Q_OBJECT
public:
    explicit StartupPage(QWidget *parent = nullptr);
    ~StartupPage() override;

private:
    std::unique_ptr<Ui::StartupPage> m_ui;
};
