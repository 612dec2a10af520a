#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class UninstallerPage;
}

// Removes installed applications.
class UninstallerPage : public QWidget
{
    Q_OBJECT
public:
    explicit UninstallerPage(QWidget *parent = nullptr);
    ~UninstallerPage() override;

public slots:
    void onActiveUI();

private:
    std::unique_ptr<Ui::UninstallerPage> m_ui;
};
