// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/startup/startupappspage.h"

#include "ui_startupappspage.h"

#include "core/autostart/autostartentry.h"
#include "core/autostart/desktopfile.h"
#include "pages/startup/applistdialog.h"
#include "pages/startup/iconthemeindex.h"
#include "pages/startup/startupapp.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

const QStringList supportedSuffixes{QStringLiteral("sh"), QStringLiteral("run"), QStringLiteral("desktop")};

bool fileContains(const QString &path, const QByteArray &marker)
{
    QByteArray bytes;
    return SafeFile::readRegular(path, &bytes) && bytes.contains(marker);
}

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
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
        m_systemDirs = AutostartEntry::systemDirs();
        m_systemDirs.removeAll(m_autostartDir);
        watchFolders();
        loadApps();
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &StartupAppsPage::onFolderChanged);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &StartupAppsPage::onFolderChanged);

        // A plain match rule: no introspection call that a hung start
        // manager would leave unanswered, and the signal still arrives when
        // the start manager comes up after us.
        QDBusConnection::sessionBus().connect(
            QStringLiteral("com.deepin.SessionManager"), QStringLiteral("/com/deepin/StartManager"),
            QStringLiteral("com.deepin.StartManager"), QStringLiteral("AutostartChanged"), this,
            SLOT(onAutostartChanged(QString, QString)));
    }

    m_ui->btnAddStartupApp->setProperty("class", QStringLiteral("actionButton"));
    connect(m_ui->btnAddStartupApp, &QPushButton::clicked, this, [this] { openStartupAppEdit(); });
    connect(m_ui->emptyAddStartup, &QPushButton::clicked, this, [this] { openStartupAppEdit(); });
}

QStringList StartupAppsPage::watchedDirs() const
{
    return QStringList{m_autostartDir} + m_systemDirs;
}

void StartupAppsPage::loadApps()
{
    QListWidget *list = m_ui->listWidgetStartup;
    const int scroll = list->verticalScrollBar()->value();
    list->clear();
    // Icons installed since the last load count.
    IconThemeIndex::refresh(QIcon::themeName());
    const QList<AutostartEntry> entries = AutostartEntry::list(m_autostartDir, m_systemDirs,
                                                               AutostartEntry::currentDesktops());
    for (const AutostartEntry &entry : entries) {
        const DesktopFile desktop(entry.path());
        const QString name = desktop.getName();
        if (name.isEmpty())
            continue;
        auto *row = new StartupApp(name, desktop.getIcon(), desktop.isStartup(), entry.userPath(), this,
                                   entry.systemPath());
        connect(row, &StartupApp::deleteAppS, this, &StartupAppsPage::loadApps);
        connect(row, &StartupApp::switched, this,
                [this] { m_shownState = AutostartEntry::folderState(watchedDirs()); });
        auto *item = new QListWidgetItem(list);
        item->setSizeHint(row->sizeHint());
        list->setItemWidget(item, row);
        // Rows are made after the add button: Tab reaches it after them, as
        // it is shown below them.
        QWidget::setTabOrder(row->findChild<QCheckBox *>(QStringLiteral("checkStartup")), m_ui->btnAddStartupApp);
    }
    setAppCount();
    // A reload for a change elsewhere leaves the user where they were.
    list->doItemsLayout();
    list->verticalScrollBar()->setValue(scroll);
    m_shownState = AutostartEntry::folderState(watchedDirs());
    watchFolders();
}

// What another program may change: each folder (or, while it is missing,
// the nearest folder above it that exists, where it will appear), the
// folder that holds it (a link there may be pointed elsewhere) and each
// entry file (a file rewritten in place leaves its folder as it was).
// Watches of what was replaced or removed are dropped by the watcher
// itself; this adds those of what is there now.
void StartupAppsPage::watchFolders()
{
    QSet<QString> wanted;
    for (const QString &dir : watchedDirs()) {
        QString existing = QDir::cleanPath(dir);
        while (!QFileInfo(existing).isDir() && existing != QLatin1String("/"))
            existing = QFileInfo(existing).absolutePath();
        wanted.insert(existing);
        wanted.insert(QFileInfo(existing).absolutePath());
        if (existing != QDir::cleanPath(dir))
            continue;
        const QStringList names = QDir(dir).entryList({QStringLiteral("*.desktop")},
                                                      QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : names)
            wanted.insert(dir + QLatin1Char('/') + name);
    }
    const QStringList watched = m_watcher->directories() + m_watcher->files();
    QStringList gone;
    for (const QString &path : watched) {
        if (!wanted.remove(path))
            gone.append(path);
    }
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
    // Only regular files and folders: inotify does not open what it
    // watches, but a FIFO's changes say nothing about the list.
    QStringList added;
    for (const QString &path : qAsConst(wanted)) {
        const QFileInfo info(path);
        if (info.isDir() || info.isFile())
            added.append(path);
    }
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

void StartupAppsPage::onFolderChanged()
{
    watchFolders();
    reloadIfChanged();
}

// Our own writes wake the folder watch and the start manager too; only a
// change that the list does not show yet rebuilds it.
void StartupAppsPage::reloadIfChanged()
{
    if (AutostartEntry::folderState(watchedDirs()) != m_shownState)
        loadApps();
}

void StartupAppsPage::onAutostartChanged(const QString &status, const QString &name)
{
    Q_UNUSED(status)
    Q_UNUSED(name)
    reloadIfChanged();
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
    m_dialog = std::shared_ptr<AppListDialog>(new AppListDialog(this),
                                              [](AppListDialog *dialog) { dialog->deleteLater(); });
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
    // By its last suffix: "org.gnome.Terminal.desktop" is an entry too.
    const bool desktopEntry = file.suffix() == QLatin1String("desktop");
    if (!file.isExecutable() && !desktopEntry && !supportedSuffixes.contains(file.completeSuffix())) {
        QMessageBox box(QMessageBox::Information, tr("提示"), tr("文件%1不支持开机自启").arg(file.fileName()),
                        QMessageBox::NoButton, this);
        box.setTextFormat(Qt::PlainText);
        box.addButton(tr("确定"), QMessageBox::AcceptRole);
        box.exec();
        return;
    }
    if (desktopEntry)
        addDesktopFile(file);
    else
        addProgram(file);
}

bool StartupAppsPage::mayWrite(const QString &target, SafeFile::Existing *existing)
{
    *existing = SafeFile::Existing::Keep;
    if (!exists(target))
        return true;
    QMessageBox box(QMessageBox::Question, tr("提示"),
                    tr("启动项%1已存在，是否替换？").arg(QFileInfo(target).fileName()), QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    QPushButton *replace = box.addButton(tr("替换"), QMessageBox::AcceptRole);
    box.addButton(tr("取消"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != replace)
        return false;
    *existing = SafeFile::Existing::Replace;
    return true;
}

void StartupAppsPage::reportFailedAdd(const QString &target)
{
    QMessageBox box(QMessageBox::Warning, tr("提示"), tr("无法添加启动项%1").arg(QFileInfo(target).fileName()),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.addButton(tr("确定"), QMessageBox::AcceptRole);
    box.exec();
}

void StartupAppsPage::addDesktopFile(const QFileInfo &file)
{
    const QString target = QStringLiteral("%1/%2").arg(m_autostartDir, file.fileName());
    SafeFile::Existing existing;
    if (!mayWrite(target, &existing))
        return;
    if (!DesktopFile(file.absoluteFilePath()).copyTo(target, existing)) {
        reportFailedAdd(target);
        return;
    }
    loadApps();
}

void StartupAppsPage::addProgram(const QFileInfo &file)
{
    const QString target = DesktopFile::programEntryPath(m_autostartDir, file);
    SafeFile::Existing existing;
    if (!mayWrite(target, &existing))
        return;
    const QByteArray entry = DesktopFile::programEntryText(file).toUtf8() + '\n';
    if (!SafeFile::write(target, entry, 0644, existing)) {
        reportFailedAdd(target);
        return;
    }
    loadApps();
}
