#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class AppListDialog;
}

// Lists the launcher daemon's applications; a click reports the chosen
// application's desktop file and closes the dialog.
class AppListDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AppListDialog(QWidget *parent = nullptr);
    ~AppListDialog() override;

signals:
    void onAddStartupApp(QString app);

private:
    std::unique_ptr<Ui::AppListDialog> m_ui;
};
