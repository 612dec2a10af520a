#include "pages/startup/startupapp.h"

#include "ui_startupapp.h"

#include "core/desktopfile.h"

#include <QFile>
#include <QIcon>

StartupApp::StartupApp(const QString &name, const QString &icon, bool enabled, const QString &desktopFile,
                       QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::StartupApp>())
    , m_name(name)
    , m_enabled(enabled)
    , m_desktopFile(desktopFile)
{
    m_ui->setupUi(this);
    m_ui->lblStartupAppName->setText(name);
    m_ui->checkStartup->setChecked(enabled);
    m_ui->checkStartup->setAccessibleName(QStringLiteral("switch"));

    QPixmap pixmap;
    if (!icon.isEmpty())
        pixmap = QIcon::fromTheme(icon, QIcon(icon)).pixmap(64, 64);
    else
        pixmap = QPixmap(QStringLiteral(":/resources/app.png"));
    m_ui->lblStartupAppIcon->setPixmap(pixmap.scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

StartupApp::~StartupApp() = default;

void StartupApp::on_checkStartup_clicked(bool checked)
{
    DesktopFile entry(m_desktopFile);
    const bool written = entry.setStartup(checked);
    // An entry we could not rewrite keeps its state; so must the switch.
    if (!written)
        m_ui->checkStartup->setChecked(entry.isStartup());
}

void StartupApp::on_btnDeleteStartupApp_clicked()
{
    if (QFile::remove(m_desktopFile))
        emit deleteAppS();
}
