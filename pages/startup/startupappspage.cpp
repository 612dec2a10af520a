#include "pages/startup/startupappspage.h"

#include "ui_startupappspage.h"

#include "core/desktopfile.h"
#include "core/fileaccess.h"
#include "pages/startup/applistdialog.h"
#include "pages/startup/startupapp.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QMimeData>
#include <QStandardPaths>

namespace {

const QStringList supportedSuffixes{QStringLiteral("sh"), QStringLiteral("run"), QStringLiteral("desktop")};

bool fileContains(const QString &path, const QByteArray &marker)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(marker);
}

} // namespace

StartupAppsPage::StartupAppsPage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::StartupAppsPage>())
    , m_watcher(new QFileSystemWatcher(this))
{
    m_ui->setupUi(this);
    init();
}

StartupAppsPage::~StartupAppsPage() = default;

void StartupAppsPage::init()
{
    m_autostartDir = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/autostart");
    setAcceptDrops(true);

    const QFileInfo dir(m_autostartDir);
    if (!dir.isDir() && fileContains(m_autostartDir, "X-GNOME-Autostart-enabled=false")) {
        m_ui->btnAddStartupApp->setEnabled(false);
    } else {
        if (!dir.exists())
            QDir().mkdir(m_autostartDir);
        m_watcher->addPath(m_autostartDir);
        loadApps();
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &StartupAppsPage::loadApps);

        auto *startManager = new QDBusInterface(QStringLiteral("com.deepin.SessionManager"),
                                                QStringLiteral("/com/deepin/StartManager"),
                                                QStringLiteral("com.deepin.StartManager"),
                                                QDBusConnection::sessionBus(), this);
        if (startManager->isValid())
            connect(startManager, SIGNAL(AutostartChanged(QString, QString)), this,
                    SLOT(onAutostartChanged(QString, QString)));
    }

    m_ui->btnAddStartupApp->setProperty("class", QStringLiteral("actionButton"));
    connect(m_ui->btnAddStartupApp, &QPushButton::clicked, this, [this] { openStartupAppEdit(); });
    connect(m_ui->emptyAddStartup, &QPushButton::clicked, this, [this] { openStartupAppEdit(); });
}

void StartupAppsPage::loadApps()
{
    m_ui->listWidgetStartup->clear();
    const QFileInfoList entries = QDir(m_autostartDir)
                                      .entryInfoList({QStringLiteral("*.desktop")}, QDir::AllEntries | QDir::System
                                                         | QDir::Hidden | QDir::NoDotAndDotDot,
                                                     QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        const DesktopFile desktop(path);
        const QString name = desktop.getName();
        if (name.isEmpty())
            continue;
        auto *row = new StartupApp(name, desktop.getIcon(), desktop.isStartup(), path, this);
        connect(row, &StartupApp::deleteAppS, this, &StartupAppsPage::loadApps);
        auto *item = new QListWidgetItem(m_ui->listWidgetStartup);
        item->setSizeHint(row->sizeHint());
        m_ui->listWidgetStartup->setItemWidget(item, row);
    }
    setAppCount();
}

void StartupAppsPage::onAutostartChanged(const QString &status, const QString &name)
{
    Q_UNUSED(status)
    Q_UNUSED(name)
    loadApps();
}

void StartupAppsPage::setAppCount()
{
    const int count = m_ui->listWidgetStartup->count();
    m_ui->notFoundWidget->setVisible(count == 0);
    m_ui->ctFrame->setVisible(count != 0);
}

void StartupAppsPage::openStartupAppEdit(const QString &filePath)
{
    Q_UNUSED(filePath)
    // Taking the new dialog's place releases the old one, deleted later.
    m_dialog = std::shared_ptr<AppListDialog>(new AppListDialog(this), [](AppListDialog *dialog) {
        dialog->deleteLater();
    });
    connect(m_dialog.get(), &AppListDialog::onAddStartupApp, this,
            [this](const QString &path) { addDesktopFile(QFileInfo(path)); });
    m_dialog->show();
}

void StartupAppsPage::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void StartupAppsPage::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    const QFileInfo file(event->mimeData()->urls().constFirst().toLocalFile());
    const QString suffix = file.completeSuffix();
    if (!file.isExecutable() && !supportedSuffixes.contains(suffix)) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                        QStringLiteral("文件%1不支持开机自启").arg(file.fileName()), QMessageBox::NoButton, this);
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.exec();
        return;
    }
    if (suffix == QLatin1String("desktop"))
        addDesktopFile(file);
    else
        addProgram(file);
}

void StartupAppsPage::addDesktopFile(const QFileInfo &file)
{
    const DesktopFile desktop(file.absoluteFilePath());
    desktop.copyTo(QStringLiteral("%1/%2").arg(m_autostartDir, file.fileName()));
}

void StartupAppsPage::addProgram(const QFileInfo &file)
{
    FileAccess::writeText(DesktopFile::programEntryPath(m_autostartDir, file), DesktopFile::programEntryText(file),
                          QIODevice::WriteOnly | QIODevice::Truncate);
}
