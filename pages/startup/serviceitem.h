// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <memory>

class ToolCenter;

namespace Ui {
class ServiceItem;
}

// One row of the services list. Its switches change the service through
// pkexec and then show the state systemd reports, so a refused or failed
// change puts the switch back.
class ServiceItem : public QWidget
{
    Q_OBJECT
public:
    ServiceItem(const QString &name, const QString &description, bool enabled, bool active, QWidget *parent = nullptr);
    ~ServiceItem() override;

private slots:
    void on_checkServiceRunning_clicked(bool status);
    void on_checkServiceStartup_clicked(bool status);

private:
    std::unique_ptr<Ui::ServiceItem> m_ui;
    ToolCenter *m_toolCenter;
};
