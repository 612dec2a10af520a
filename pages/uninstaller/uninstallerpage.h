// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/packages/packagebackend.h"

#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace Ui {
class UninstallerPage;
}

// Lists the applications the machine's package service can remove, lets the
// user tick and filter them, and removes the ticked ones after showing what
// a simulated removal would take. A second list of distribution packages is
// built behind a hidden tab and removed the same way. The page talks to
// whatever backends it is given and never waits for them.
class UninstallerPage : public QWidget
{
    Q_OBJECT
public:
    enum Role { LastCheckStateRole = 1999, AppInfoRole = Qt::UserRole + 10 };
    using BackendFactory = std::function<std::unique_ptr<PackageBackend>()>;

    // The machine's own backends, chosen at run time.
    explicit UninstallerPage(QWidget *parent = nullptr);
    // Backends from the factories, asked again while a list has no service.
    UninstallerPage(BackendFactory applications, BackendFactory packages, QWidget *parent = nullptr);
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
    void on_btnCancelRemoval_clicked();
    RemovableAppList getSelectedPackages();
    RemovableAppList getSelectedSnapPackages();
    void loadPackages();
    void loadSnapPackages();
    void on_btnSystemPackages_clicked();
    void on_btnSnapPackages_clicked();
    void on_listWidgetSnapPackages_itemClicked(QListWidgetItem *item);
    void on_listWidgetPackages_itemClicked(QListWidgetItem *item);

private:
    // One list and the backend that fills it and removes from it.
    struct Source {
        BackendFactory choose;
        std::unique_ptr<PackageBackend> backend;
        QListWidget *list = nullptr;
        QWidget *empty = nullptr;
        QLabel *emptyText = nullptr;
        bool applications = true;
        bool listing = false;
        // Why the list is empty when it is not that nothing was found.
        QString problem;
        // Records found but not yet shown: rows are added a few at a time.
        RemovableAppList pending;
    };
    // A removal: each source with ticked rows simulates, the user confirms
    // the plans together, then each removes in turn.
    enum class Phase { Idle, Simulating, Confirming, Removing };
    struct Step {
        Source *source;
        RemovableAppList selection;
        RemovalPlan plan;
    };

    void setUpSource(Source *source);
    void dropBackend(Source *source);
    void connectBackend(Source *source);
    void load(Source *source);
    void addPendingRows();
    void showProblem(Source *source, PackageError error, const QString &message);
    void updateEmptyText(Source *source);
    void updateUninstallButton();
    void toggleRow(QListWidgetItem *item);
    QListWidgetItem *addRow(Source *source, const RemovableApp &app);
    RemovableAppList tickedRows(const QListWidget *list) const;
    void startStep();
    void onSimulated(Source *source, const RemovalPlan &plan);
    void onRemoved(Source *source);
    void onFailed(Source *source, PackageError error, const QString &message);
    void onProgress(Source *source, int percent, const QString &status);
    void finishRun(bool success, const QString &error);
    void showBusy(const QString &text);
    void showLists();
    // Asks the user, naming what is about to go; true to go ahead.
    bool confirmRemoval(const QList<RemovalPlan> &plans);

    // In the form's names, "Snap" is the list of applications (its tab
    // btnSnapPackages, listWidgetSnapPackages, emptySnap) and "System" the
    // hidden list of all packages (btnSystemPackages, listWidgetPackages).
    std::unique_ptr<Ui::UninstallerPage> m_ui;
    Source m_apps;
    Source m_packages;
    Phase m_phase = Phase::Idle;
    QList<Step> m_steps;
    int m_step = 0;
    QTimer m_rowFeeder;
    // Shared by every package row: one image decoded, not one per package.
    const QIcon m_packageIcon{QStringLiteral(":/resources/package.png")};
    const QIcon m_placeholderIcon{QStringLiteral(":/resources/app.png")};
};
