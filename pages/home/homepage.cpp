// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/home/homepage.h"

#include "ui_homepage.h"

#include "app/appcore/cleanstatistics.h"
#include "core/system/infocenter.h"
#include "core/system/sizeformat.h"

#include <QDateTime>

// Reads the machine's facts once, here only: memory total, the size and use summed over all disks,
// the board title, the CPU model and the product name.
HomePage::HomePage(QWidget *parent)
    : QWidget(parent)
    , m_infoCenter(InfoCenter::instance())
    , m_ui(std::make_unique<Ui::HomePage>())
{
    m_ui->setupUi(this);

    m_infoCenter->updateMemory();
    // Summed as doubles. qMax keeps free space at zero when the disks report more used than their
    // size, so the difference never turns negative before it is cast to quint64.
    double total = 0;
    double used = 0;
    for (const DiskRecord &disk : m_infoCenter->disks()) {
        total += disk.size;
        used += disk.used;
    }
    m_ui->cmpTitle->setText(m_infoCenter->boardTitle());
    m_ui->cpuInfo->setText(m_infoCenter->cpuModel());
    m_ui->memoryInfo->setText(SizeFormat::formatSize(m_infoCenter->memTotal()));
    m_ui->hddInfo->setText(tr("%1 可用 (共 %2)")
                               .arg(SizeFormat::formatSize(quint64(qMax(total - used, 0.0))),
                                    SizeFormat::formatSize(quint64(qMax(total, 0.0)))));
    m_ui->sysInfo->setText(m_infoCenter->prettyProductName());

    updateCleanInfo();
    connect(m_ui->cleanAction, &QPushButton::clicked, this, &HomePage::showClean);
}

HomePage::~HomePage() = default;

// The thresholds are tried in order, each picking the unit its range uses: 7200 s gives 2 hours,
// 1,000,000 s gives 1 week, and past 2591999 s (30 days) the text is fixed. Weeks cover 7 to 29
// days.
QString HomePage::elapsedText(quint64 seconds)
{
    if (seconds <= 59)
        return tr("刚刚");
    if (seconds <= 3599)
        return tr("%n分钟前", nullptr, int(seconds / 60));
    if (seconds <= 86399)
        return tr("%n小时前", nullptr, int(seconds / 3600));
    if (seconds <= 604799)
        return tr("%n天前", nullptr, int(seconds / 86400));
    if (seconds > 2591999)
        return tr("太久之前了");
    return tr("%n周前", nullptr, int(seconds / 604800));
}

void HomePage::updateCleanInfo()
{
    CleanStatistics *statistics = CleanStatistics::instance();
    // A last clean time of zero means never cleaned, so fixed texts are shown and no elapsed time
    // is computed.
    if (statistics->lastCleanTime() == 0) {
        m_ui->lastCleanTime->setText(tr("从未清理"));
        m_ui->lastSaveSpace->setText(QStringLiteral("0 KB"));
        m_ui->totalSaveSpace->setText(QStringLiteral("0 KB"));
        return;
    }
    m_ui->lastSaveSpace->setText(statistics->lastCleanSizeText());
    m_ui->totalSaveSpace->setText(statistics->totalCleanSizeText());
    // A clean "in the future" (the clock was set back) wraps to a huge
    // difference and reads as long ago.
    const quint64 elapsed = quint64(QDateTime::currentSecsSinceEpoch()) - statistics->lastCleanTime();
    m_ui->lastCleanTime->setText(elapsedText(elapsed));
}
