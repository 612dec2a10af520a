// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/startup/servicespage.h"

#include "ui_servicespage.h"

#include "core/system/toolcenter.h"
#include "pages/startup/serviceitem.h"

#include <QTimer>
#include <QtConcurrent>

ServicesPage::ServicesPage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ServicesPage>())
    , m_toolCenter(ToolCenter::instance())
{
    m_ui->setupUi(this);
    init();
}

ServicesPage::~ServicesPage()
{
    m_loading.waitForFinished();
}

void ServicesPage::init()
{
    // Emitted on the pool's thread, so the slot runs queued on ours.
    connect(this, &ServicesPage::loadServicesS, this, &ServicesPage::loadServices);
    // The listing runs two systemctl processes per unit; start it a moment
    // after start-up so that they do not compete with the window appearing.
    QTimer::singleShot(listingDelayMs, this,
                       [this] { m_loading = QtConcurrent::run(this, &ServicesPage::getServices); });
    m_ui->cmbRunningStatus->hide();
    m_ui->cmbStartupStatus->hide();
}

// Worker thread: touches no widget.
void ServicesPage::getServices()
{
    m_services = m_toolCenter->listServices();
    emit loadServicesS();
}

void ServicesPage::loadServices()
{
    QListWidget *list = m_ui->listWidgetServices;
    list->clear();
    for (const Service &service : qAsConst(m_services)) {
        auto *row = new ServiceItem(service.name, service.description, service.enabled, service.active);
        auto *item = new QListWidgetItem(list);
        item->setSizeHint(row->sizeHint());
        list->setItemWidget(item, row);
    }
    setServiceCount();
    const bool found = list->count() > 0;
    list->setVisible(found);
    m_ui->notFoundWidget->setVisible(!found);
}

void ServicesPage::on_cmbRunningStatus_currentIndexChanged(int index)
{
    Q_UNUSED(index)
    loadServices();
}

void ServicesPage::on_cmbStartupStatus_currentIndexChanged(int index)
{
    Q_UNUSED(index)
    loadServices();
}

void ServicesPage::setServiceCount()
{
    m_ui->lblServicesTitle->setText(tr("系统服务 (%1)").arg(m_ui->listWidgetServices->count()));
}
