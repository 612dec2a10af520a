// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/startup/serviceitem.h"

#include "ui_serviceitem.h"

#include "app/services/stylemanager.h"
#include "core/system/toolcenter.h"

#include <QGraphicsDropShadowEffect>
#include <QTextDocument>

namespace {

// Tool tips take text that looks like HTML for HTML; a unit's description
// is shown as it is written.
QString plainToolTip(const QString &text)
{
    // Text that Qt's heuristic would take for markup is escaped into rich text that shows its
    // characters as written, so a description holding something like "<b>" is displayed literally;
    // any other text is passed on unchanged.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

} // namespace

ServiceItem::ServiceItem(const QString &name, const QString &description, bool enabled, bool active, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ServiceItem>())
    , m_toolCenter(ToolCenter::instance())
{
    m_ui->setupUi(this);
    m_ui->checkServiceStartup->setAccessibleName(QStringLiteral("switch"));
    m_ui->checkServiceRunning->setAccessibleName(QStringLiteral("switch"));

    m_ui->lblServiceName->setText(name);
    m_ui->lblServiceName->setToolTip(plainToolTip(name));
    m_ui->lblServiceDescription->setText(description);
    m_ui->lblServiceDescription->setToolTip(plainToolTip(description));

    // The switches start from the states the caller read; nothing asks the service manager again
    // until a switch is clicked.
    m_ui->checkServiceStartup->setChecked(enabled);
    m_ui->checkServiceRunning->setChecked(active);
    StyleManager::instance()->followTheme(m_ui->line);

    // The effect is parented to this row, so it is deleted with it; a zero offset and an alpha of
    // 20 out of 255 give a faint halo on every side.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(5);
    shadow->setColor(QColor(0, 0, 0, 20));
    shadow->setOffset(0, 0);
    setGraphicsEffect(shadow);
}

ServiceItem::~ServiceItem() = default;

void ServiceItem::on_checkServiceRunning_clicked(bool status)
{
    const QString name = m_ui->lblServiceName->text();
    m_toolCenter->changeServiceActive(name, status);
    // The switch shows the state read back after the request, not the one clicked: clicking on
    // with status true, followed by a refused change, reads false and unchecks it again.
    m_ui->checkServiceRunning->setChecked(m_toolCenter->serviceIsActive(name));
}

void ServiceItem::on_checkServiceStartup_clicked(bool status)
{
    const QString name = m_ui->lblServiceName->text();
    m_toolCenter->changeServiceStatus(name, status);
    // Same read-back as the running switch, against the enabled state.
    m_ui->checkServiceStartup->setChecked(m_toolCenter->serviceIsEnabled(name));
}
