#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class CleanPage;
}

// Scans and removes junk files.
class CleanPage : public QWidget
{
    Q_OBJECT
public:
    explicit CleanPage(QWidget *parent = nullptr);
    ~CleanPage() override;

private:
    std::unique_ptr<Ui::CleanPage> m_ui;
};
