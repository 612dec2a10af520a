// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/system/service.h"

#include <QFuture>
#include <QWidget>

#include <memory>

class ToolCenter;

namespace Ui {
class ServicesPage;
}

// The system's service units with a start-at-boot and a running switch each.
// The list is read once, on the global thread pool, shortly after the page is
// built.
class ServicesPage : public QWidget
{
    Q_OBJECT
public:
    explicit ServicesPage(QWidget *parent = nullptr);
    static constexpr int listingDelayMs = 1000;
    // Waits for the listing if it is still running: it writes into the page.
    ~ServicesPage() override;

signals:
    void loadServicesS();

private slots:
    void init();
    void getServices();
    void loadServices();
    void on_cmbRunningStatus_currentIndexChanged(int index);
    void on_cmbStartupStatus_currentIndexChanged(int index);

public slots:
    void setServiceCount();

private:
    std::unique_ptr<Ui::ServicesPage> m_ui;
    ToolCenter *m_toolCenter;
    // Written once by the listing job before it emits loadServicesS, read
    // on the GUI thread only after that.
    ServiceList m_services;
    QFuture<void> m_loading;
};
