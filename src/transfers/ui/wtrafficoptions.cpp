/*
 * A settings page for transfer limits and the download folder. The constructor copies the traffic
 * manager's options into the widgets, and apply writes them back when the dialog given to
 * connectToContainer is accepted; until then changes live only in the widgets and in
 * mDownloadPath. The labels beside the sliders are more than display: apply reads the four limits
 * from their text, so each label must follow its slider from the start. Without an open network
 * there is no manager, and the page shows defaults and saves nothing.
 */
#include "transfers/ui/wtrafficoptions.h"

#include "core/kmainservices.h"
#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "transfers/knetworktraffic.h"
#include "widgets/wgroupbox.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The fixed size policy keeps the title at its natural width, so the value label beside it takes
// the spare room.
QLabel *fixedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QSlider *slider(int minimum, int maximum, int value, QWidget *parent)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setRange(minimum, maximum);
    // A stored value outside the range is shown at the nearest end, and that is what apply later
    // saves: 20 on a slider from 0 to 16 becomes 16.
    s->setValue(qBound(minimum, value, maximum));
    return s;
}

QFrame *line(int height, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setMinimumHeight(height);
    return frame;
}

// "label value" above "min [slider] max".
QHBoxLayout *sliderRows(QVBoxLayout *box, const QString &title, QLabel *value, QSlider *s, const QString &low,
                        const QString &high, QWidget *parent, QLabel **highLabel = nullptr)
{
    // Returns the slider's row so that showEvent can add a stretch to it later. highLabel, when
    // given, receives the label at the right end, whose height the callers use for the separator
    // line.
    auto *top = new QHBoxLayout;
    top->addWidget(fixedLabel(title, parent));
    top->addWidget(value);
    box->addLayout(top);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(low, parent));
    row->addWidget(s);
    auto *end = new QLabel(high, parent);
    row->addWidget(end);
    box->addLayout(row);
    if (highLabel)
        *highLabel = end;
    return row;
}

} // namespace

WTrafficOptions::WTrafficOptions(QWidget *parent)
    : QWidget(parent)
{
    // Decided once, while the page is built: a network opened later does not give this page a
    // manager.
    if (KCurrentNetwork::isOpened())
        mManager = KCurrentNetwork::traffic();

    mLayout = new QVBoxLayout;
    mLayout->setContentsMargins(0, 0, 0, 0);
    // The build order is also the order on the page, uploads above downloads.
    buildUploads();
    buildDownloads();
    setLayout(mLayout);
}

QString WTrafficOptions::optionTitle()
{
    return tr("Traffic");
}

QIcon WTrafficOptions::optionIcon()
{
    QIcon icon;
    icon.addPixmap(pngPixmap(QStringLiteral(":/shareoverlays/write")), QIcon::Normal, QIcon::Off);
    return icon;
}

QString WTrafficOptions::optionDescription()
{
    return tr("Modify your traffic settings");
}

void WTrafficOptions::connectToContainer(QObject *dialog)
{
    // Any other kind of container is ignored, and then nothing calls apply from here. Cancelling
    // the dialog does not emit accepted, so the changes are dropped.
    if (auto *d = qobject_cast<QDialog *>(dialog))
        connect(d, &QDialog::accepted, this, &WTrafficOptions::apply);
}

void WTrafficOptions::buildUploads()
{
    // Without a manager the page shows the manager's defaults.
    const TTrafficOptions o = mManager ? mManager->options() : TTrafficOptions();
    mDownloadPath = o.downloadPath;
    auto *group = new WGroupBox(tr("Uploads"), this);
    auto *box = new QVBoxLayout(group);

    mMaxUploads = slider(0, 16, o.maxUploads, group);
    mMaxUploadsValue = new QLabel(group);
    mMaxUploadsRow = sliderRows(box, tr("Total maximum: "), mMaxUploadsValue, mMaxUploads, QStringLiteral("0"),
                                QStringLiteral("16"), group);
    // Connected after the slider got its value, so the label has missed it; the end of this method
    // fills it in by hand.
    connect(mMaxUploads, &QSlider::valueChanged, mMaxUploadsValue, qOverload<int>(&QLabel::setNum));

    mMaxUploadsPerUser = slider(1, 8, o.maxUploadsPerUser, group);
    mMaxUploadsPerUserValue = new QLabel(group);
    QLabel *eight = nullptr;
    mMaxUploadsPerUserRow = sliderRows(box, tr("Maximum per user: "), mMaxUploadsPerUserValue, mMaxUploadsPerUser,
                                       QStringLiteral("1"), QStringLiteral("8"), group, &eight);
    connect(mMaxUploadsPerUser, &QSlider::valueChanged, mMaxUploadsPerUserValue, qOverload<int>(&QLabel::setNum));

    box->addWidget(line(eight->sizeHint().height(), group));

    auto *speedRow = new QHBoxLayout;
    mLimitSpeed = new QCheckBox(tr("Limit upload speed: "), group);
    mLimitSpeed->setChecked(o.limitUploadSpeed);
    mSpeedLimit = new QSpinBox(group);
    // The spin box clamps too: a stored limit of 0 appears as 2 and is saved as 2.
    mSpeedLimit->setRange(2, 999);
    mSpeedLimit->setFixedWidth(50);
    mSpeedLimit->setValue(o.uploadSpeedLimitKB);
    mSpeedUnit = new QLabel(tr("KB/s"), group);
    speedRow->addWidget(mLimitSpeed);
    speedRow->addWidget(mSpeedLimit);
    speedRow->addWidget(mSpeedUnit);
    speedRow->addStretch();
    box->addLayout(speedRow);

    mNoLimitWhileIdle = new QCheckBox(tr("Do not limit while I'm idle"), group);
    // The box states the opposite of the stored option, so it is inverted here and again in apply.
    mNoLimitWhileIdle->setChecked(!o.limitWhileIdle);
    box->addWidget(mNoLimitWhileIdle);

    for (QWidget *w : {static_cast<QWidget *>(mSpeedLimit), static_cast<QWidget *>(mNoLimitWhileIdle),
                       static_cast<QWidget *>(mSpeedUnit)}) {
        connect(mLimitSpeed, &QCheckBox::toggled, w, &QWidget::setEnabled);
        // toggled reports only later changes, so the first state is set directly. A disabled field
        // keeps its value, and apply still saves it.
        w->setEnabled(mLimitSpeed->isChecked());
    }
    mMaxUploadsValue->setNum(mMaxUploads->value());
    mMaxUploadsPerUserValue->setNum(mMaxUploadsPerUser->value());
    mLayout->addWidget(group);
}

void WTrafficOptions::buildDownloads()
{
    const TTrafficOptions o = mManager ? mManager->options() : TTrafficOptions();
    auto *group = new WGroupBox(tr("Downloads"), this);
    auto *box = new QVBoxLayout(group);

    // The last step of this slider stands for no limit, so its label goes through setDownNum
    // instead of showing the plain number.
    mMaxDownloads = slider(0, UnlimitedStep, o.maxDownloads, group);
    mMaxDownloadsValue = new QLabel(group);
    mMaxDownloadsRow = sliderRows(box, tr("Total maximum: "), mMaxDownloadsValue, mMaxDownloads, QStringLiteral("0"),
                                  tr("Max"), group);
    connect(mMaxDownloads, &QSlider::valueChanged, this, &WTrafficOptions::setDownNum);

    mMaxDownloadsPerUser = slider(1, 8, o.maxDownloadsPerUser, group);
    mMaxDownloadsPerUserValue = new QLabel(group);
    QLabel *eight = nullptr;
    mMaxDownloadsPerUserRow = sliderRows(box, tr("Maximum per user: "), mMaxDownloadsPerUserValue, mMaxDownloadsPerUser,
                                         QStringLiteral("1"), QStringLiteral("8"), group, &eight);
    connect(mMaxDownloadsPerUser, &QSlider::valueChanged, mMaxDownloadsPerUserValue, qOverload<int>(&QLabel::setNum));

    box->addWidget(line(eight->sizeHint().height(), group));
    box->addWidget(new QLabel(tr("Download Folder: "), group));
    auto *folderRow = new QHBoxLayout;
    mDownloadPathLabel = new QLabel(group);
    auto *browse = new QPushButton(QStringLiteral("..."), group);
    browse->setMaximumWidth(22);
    // Push buttons in a dialog are auto-default; without this, Enter could open the folder chooser
    // instead of accepting the dialog.
    browse->setAutoDefault(false);
    browse->setDefault(false);
    connect(browse, &QPushButton::released, this, &WTrafficOptions::chooseDownloadPath);
    folderRow->addWidget(mDownloadPathLabel);
    folderRow->addWidget(browse);
    folderRow->addStretch();
    box->addLayout(folderRow);

    mPreAllocate = new QCheckBox(tr("Pre-allocate all files"), group);
    mPreAllocate->setChecked(o.preAllocate);
    box->addWidget(mPreAllocate);
    mSound = new QCheckBox(tr("Sound alert when every download ends"), group);
    mSound->setChecked(o.downloadSound);
    box->addWidget(mSound);

    // Needed even if the slider never moves: an empty label would be read as 0 by apply.
    setDownNum(mMaxDownloads->value());
    mMaxDownloadsPerUserValue->setNum(mMaxDownloadsPerUser->value());
    mLayout->addWidget(group);
}

void WTrafficOptions::setDownNum(int value)
{
    if (value < UnlimitedStep)
        mMaxDownloadsValue->setNum(value);
    else
        mMaxDownloadsValue->setText(tr("Max"));
}

void WTrafficOptions::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Half the width of the total slider, so that a step is about as long on both: 300 pixels give
    // 150. The multiplication comes first because 8 / 16 alone is 0 in integers. The stretch then
    // takes up the space left over.
    mMaxUploadsPerUser->setMaximumWidth(mMaxUploads->width() * 8 / 16);
    mMaxUploadsPerUserRow->addStretch();
    mMaxDownloadsPerUser->setMaximumWidth(mMaxDownloads->width() * 8 / 16);
    mMaxDownloadsPerUserRow->addStretch();
    // Replaces the path read by the constructor. With neither a manager nor services, the earlier
    // path stays.
    if (mManager)
        mDownloadPath = mManager->downloadPath();
    else if (KMainServices *services = KMainServices::instance())
        mDownloadPath = services->dataLocation();
    showDownloadPath();
}

int WTrafficOptions::pathLabelWidth() const
{
    QWidget *group = mDownloadPathLabel->parentWidget();
    QLayout *layout = group ? group->layout() : nullptr;
    if (!group || !layout)
        return 0;
    const QMargins inner = layout->contentsMargins();
    const QMargins outer = group->contentsMargins();
    // What the group leaves for the label beside the browse button; 22 is that button's maximum
    // width, set in buildDownloads. A group 400 wide with inner margins of 9 on each side, no
    // outer ones and a spacing of 6 leaves 400 - 46 = 354.
    return qMax(
        0, group->width() - (inner.left() + inner.right() + outer.left() + outer.right() + layout->spacing() + 22));
}

void WTrafficOptions::showDownloadPath()
{
    // Only the label is shortened; mDownloadPath keeps the full path, and that is what apply
    // saves.
    mDownloadPathLabel->setText(
        mDownloadPathLabel->fontMetrics().elidedText(mDownloadPath, Qt::ElideMiddle, pathLabelWidth()));
    mDownloadPathLabel->setToolTip(QString());
}

QString WTrafficOptions::startFolder() const
{
    // The test for empty is needed because QDir takes an empty path as the current directory,
    // which would pass as existing.
    if (!mDownloadPath.isEmpty() && QDir(mDownloadPath).exists())
        return mDownloadPath;
    return QDir::homePath();
}

void WTrafficOptions::chooseDownloadPath()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Choose a directory where files are downloaded"),
                                                             startFolder(), QFileDialog::ShowDirsOnly);
    // An empty result means the chooser was cancelled, and the former folder stays.
    if (chosen.isEmpty())
        return;
    mDownloadPath = QDir::toNativeSeparators(chosen);
    showDownloadPath();
}

void WTrafficOptions::apply()
{
    if (!mManager)
        return;
    // Starts from default values, so a field added to the options must also be filled in here, or
    // accepting the dialog would reset it.
    TTrafficOptions o;
    o.maxUploads = mMaxUploadsValue->text().toInt();
    o.maxUploadsPerUser = mMaxUploadsPerUserValue->text().toInt();
    o.limitUploadSpeed = mLimitSpeed->isChecked();
    o.uploadSpeedLimitKB = mSpeedLimit->value();
    o.limitWhileIdle = !mNoLimitWhileIdle->isChecked();
    // The word has to be tested first: toInt gives 0 for text that is not a number, and no limit
    // would be saved as 0 downloads.
    o.maxDownloads = mMaxDownloadsValue->text() == tr("Max") ? Unlimited : mMaxDownloadsValue->text().toInt();
    o.maxDownloadsPerUser = mMaxDownloadsPerUserValue->text().toInt();
    o.downloadPath = mDownloadPath;
    o.preAllocate = mPreAllocate->isChecked();
    o.downloadSound = mSound->isChecked();
    mManager->setOptions(o);
}
