// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/startup/startuppage.h"

#include "ui_startuppage.h"

#include <QGraphicsDropShadowEffect>

StartupPage::StartupPage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::StartupPage>())
{
    m_ui->setupUi(this);
    // Each button gets an effect of its own, parented to it, since a widget holds only one
    // graphics effect at a time.
    for (QWidget *button : {static_cast<QWidget *>(m_ui->btnStartup), static_cast<QWidget *>(m_ui->btnService)}) {
        auto *shadow = new QGraphicsDropShadowEffect(button);
        shadow->setBlurRadius(15);
        shadow->setColor(QColor(0, 0, 0, 10));
        shadow->setOffset(0, 0);
        button->setGraphicsEffect(shadow);
    }
    // Page 0 is the autostart list and page 1 the services.
    m_ui->stackedWidget->setCurrentIndex(0);
    // With this button hidden, the services page cannot be reached by a click.
    m_ui->btnService->hide();
}

StartupPage::~StartupPage() = default;

void StartupPage::on_btnStartup_clicked()
{
    m_ui->stackedWidget->setCurrentIndex(0);
}

void StartupPage::on_btnService_clicked()
{
    m_ui->stackedWidget->setCurrentIndex(1);
}
