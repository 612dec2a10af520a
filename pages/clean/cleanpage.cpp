#include "pages/clean/cleanpage.h"

#include "ui_cleanpage.h"

CleanPage::CleanPage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::CleanPage>())
{
    m_ui->setupUi(this);
}

CleanPage::~CleanPage() = default;

