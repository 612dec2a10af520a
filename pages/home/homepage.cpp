#include "pages/home/homepage.h"

#include "ui_homepage.h"

HomePage::HomePage(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::HomePage>())
{
    m_ui->setupUi(this);
}

HomePage::~HomePage() = default;

void HomePage::updateCleanInfo()
{
    m_ui->lblCleanInfo->setText(QStringLiteral("从未清理"));
}
