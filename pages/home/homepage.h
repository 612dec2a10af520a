#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class HomePage;
}

// The dashboard: machine summary and the clean statistics.
class HomePage : public QWidget
{
    Q_OBJECT
public:
    explicit HomePage(QWidget *parent = nullptr);
    ~HomePage() override;

signals:
    void showClean();

public slots:
    void updateCleanInfo();

private:
    std::unique_ptr<Ui::HomePage> m_ui;
};
