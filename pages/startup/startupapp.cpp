// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/startup/startupapp.h"

#include "ui_startupapp.h"

#include "app/services/stylemanager.h"
#include "core/autostart/desktopfile.h"
#include "pages/startup/entryicon.h"
#include "widgets/hidpipixmap.h"

#include <QApplication>
#include <QFile>

StartupApp::StartupApp(const QString &name, const QString &icon, bool enabled, const QString &desktopFile,
                       QWidget *parent, const QString &systemEntry)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::StartupApp>())
    , m_name(name)
    , m_enabled(enabled)
    , m_entry(desktopFile, systemEntry)
{
    m_ui->setupUi(this);
    m_ui->lblStartupAppName->setText(name);
    m_ui->checkStartup->setChecked(enabled);
    m_ui->checkStartup->setAccessibleName(QStringLiteral("switch"));
    m_ui->btnDeleteStartupApp->setVisible(m_entry.hasUserFile());

    // No icon, or one that names nothing, shows the placeholder, so that
    // every name starts at the same place.
    const QIcon entryIcon = icon.isEmpty() ? QIcon() : EntryIcon::fromText(icon);
    QPixmap pixmap = entryIcon.pixmap(64, 64);
    if (pixmap.isNull())
        pixmap = HiDpiPixmap::load(QStringLiteral(":/resources/app.png"));
    // 20 × 20 device-independent pixels: on a scaled screen the pixmap
    // holds more pixels and says so, or it would be blown up and blur.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap shown = pixmap.scaled(QSize(20, 20) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    m_ui->lblStartupAppIcon->setPixmap(shown);

    StyleManager::instance()->followTheme(m_ui->lblStartupAppName);
    StyleManager::instance()->followTheme(m_ui->line);
}

StartupApp::~StartupApp() = default;

void StartupApp::on_checkStartup_clicked(bool checked)
{
    if (m_entry.setEnabled(checked)) {
        m_enabled = checked;
        emit switched();
        return;
    }
    // An entry we could not rewrite keeps its state; so must the switch.
    m_enabled = DesktopFile(m_entry.path()).isStartup();
    m_ui->checkStartup->setChecked(m_enabled);
}

void StartupApp::on_btnDeleteStartupApp_clicked()
{
    // A link goes, its target stays.
    if (QFile::remove(m_entry.userPath()))
        emit deleteAppS();
}
