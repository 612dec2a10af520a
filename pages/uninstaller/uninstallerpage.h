// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/installedappinfo.h"

#include <QFuture>
#include <QIcon>
#include <QWidget>

#include <atomic>
#include <memory>

class AppStoreService;
class QListWidget;
class QListWidgetItem;
class ToolCenter;

namespace Ui {
class UninstallerPage;
}

// Lists the applications the app store daemon installed, lets the user tick
// and filter them, and removes the ticked ones in one run on the thread pool.
// A second list of distribution packages is built behind a hidden tab.
class UninstallerPage : public QWidget
{
    Q_OBJECT
public:
    enum Role { LastCheckStateRole = 1999, AppInfoRole = Qt::UserRole + 10 };

    explicit UninstallerPage(QWidget *parent = nullptr);
    // Waits for a removal run in progress; its job polling stops at once.
    ~UninstallerPage() override;

public slots:
    void uninstallStarted();
    void onActiveUI();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void setAppCount();
    void on_txtPackageSearch_textChanged(const QString &val);
    void on_btnUninstall_clicked();
    QStringList getSelectedPackages();
    InstalledAppInfoList getSelectedSnapPackages();
    void loadPackages();
    void loadSnapPackages();
    void on_btnSystemPackages_clicked();
    void on_btnSnapPackages_clicked();
    void on_listWidgetSnapPackages_itemClicked(QListWidgetItem *item);
    void on_listWidgetPackages_itemClicked(QListWidgetItem *item);

private:
    struct Lists {
        QStringList packages;
        InstalledAppInfoList apps;
    };

    void onUninstallFinished(bool success);
    void loadInBackground();
    void fillPackages(const QStringList &names);
    void fillSnapPackages(InstalledAppInfoList apps);
    void updateUninstallButton();
    void toggleRow(QListWidgetItem *item);
    QListWidgetItem *addRow(QListWidget *list, const QString &name);
    void runRemoval(const QStringList &packages, const InstalledAppInfoList &apps);
    // Asks the user, naming what is about to go; true to go ahead.
    bool confirmRemoval(const QStringList &names);

    std::unique_ptr<Ui::UninstallerPage> m_ui;
    AppStoreService *m_appStore;
    ToolCenter *m_toolCenter;
    QFuture<void> m_run;
    QFuture<Lists> m_firstLoad;
    // Shared by every package row: one image decoded, not one per package.
    const QIcon m_packageIcon{QStringLiteral(":/resources/package.png")};
    const QIcon m_placeholderIcon{QStringLiteral(":/resources/app.png")};
    std::atomic_bool m_stopping{false};
};
