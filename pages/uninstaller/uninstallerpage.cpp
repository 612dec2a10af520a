#include "pages/uninstaller/uninstallerpage.h"

#include "ui_uninstallerpage.h"

UninstallerPage::UninstallerPage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::UninstallerPage>())
{
    m_ui->setupUi(this);
}

UninstallerPage::~UninstallerPage() = default;

void UninstallerPage::onActiveUI()
{
}

