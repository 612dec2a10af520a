#include "pages/startup/startuppage.h"

#include "ui_startuppage.h"

StartupPage::StartupPage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::StartupPage>())
{
    m_ui->setupUi(this);
}

StartupPage::~StartupPage() = default;

