/*
 * Walks a list of planned downloads, asks about the entries whose destination exists, then emits
 * the edited list once. goToNextFile moves mCurrent to the next conflict and shows it; yesClicked
 * marks that entry, noClicked removes it, and both then resume the walk or settle the remaining
 * conflicts in one go. accept and reject both end in finish, which emits overwriteAccepted and
 * closes the dialog. The list is edited in place, so mCurrent has to be kept in step with
 * removals.
 */
#include "transfers/ui/woverwrite.h"

#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "shares/ksharedfile.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The result goes into a rich-text label, so the date is escaped to keep it from being read as
// markup.
QString sizeAndDate(qint64 size, const QDateTime &date)
{
    return QStringLiteral("%1<br>%2")
        .arg(KTranslator::formatSize(size), KTranslator::dateTimeText(date).toHtmlEscaped());
}
} // namespace

WOverwrite *WOverwrite::create(const QList<TOverwriteFile> &files, QWidget *parent)
{
    return new WOverwrite(files, parent);
}

WOverwrite::WOverwrite(const QList<TOverwriteFile> &files, QWidget *parent)
    : WDialog(files.size() > 1 ? QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel
                               : QDialogButtonBox::Yes | QDialogButtonBox::No,
              parent, DELETE_ON_CLOSE | MODAL)
    , mFiles(files)
{
    mName = new QLabel(this);
    // A file name may contain characters that look like markup; plain text shows them as they are.
    mName->setTextFormat(Qt::PlainText);
    QFont bold = font();
    bold.setBold(true);
    mName->setFont(bold);
    mUpperPicture = new QLabel(this);
    mUpperText = new QLabel(this);
    mLowerPicture = new QLabel(this);
    mLowerText = new QLabel(this);
    mUpperText->setTextFormat(Qt::RichText);
    mLowerText->setTextFormat(Qt::RichText);
    mApplyToNext = new QCheckBox(tr("Apply this choice for the next conflicts"), this);
    mApplyToNext->hide();

    const int indent = 4 * fontMetrics().averageCharWidth();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mName);
    layout->addSpacing(fontMetrics().lineSpacing());
    layout->addWidget(new QLabel(tr("Do you want to overwrite this element"), this));
    auto *upper = new QHBoxLayout;
    upper->addSpacing(indent);
    upper->addWidget(mUpperPicture);
    upper->addWidget(mUpperText);
    upper->addStretch();
    layout->addLayout(upper);
    layout->addWidget(new QLabel(tr("by this one ?"), this));
    auto *lower = new QHBoxLayout;
    lower->addSpacing(indent);
    lower->addWidget(mLowerPicture);
    lower->addWidget(mLowerText);
    lower->addStretch();
    layout->addLayout(lower);
    layout->addSpacing(fontMetrics().lineSpacing());
    layout->addWidget(mApplyToNext);

    connect(buttonBox()->button(QDialogButtonBox::Yes), &QPushButton::clicked, this, &WOverwrite::yesClicked);
    connect(buttonBox()->button(QDialogButtonBox::No), &QPushButton::clicked, this, &WOverwrite::noClicked);
    // The button exists only when the list had more than one file; for a single file this is null
    // and the checkbox stays hidden.
    if (QPushButton *cancel = buttonBox()->button(QDialogButtonBox::Cancel)) {
        cancel->setText(tr("Cancel all"));
        connect(cancel, &QPushButton::clicked, this, &WOverwrite::reject);
        mApplyToNext->show();
    }

    setTitle(tr("Overwrite confirmation"));
    setSubTitle(tr("The download folder already contains this element"));
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/overwrite")));
    // Must come last: it may fill the labels and show the dialog before the constructor returns.
    goToNextFile();
}

bool WOverwrite::destinationExists(const TOverwriteFile &file)
{
    return !file.destination.isEmpty() && QFileInfo::exists(file.destination);
}

void WOverwrite::goToNextFile()
{
    // Looked for in slices of time: many files without a conflict never hold the window.
    QElapsedTimer slice;
    slice.start();
    mLooking = false;
    while (++mCurrent < mFiles.size()) {
        if (mAnswered)
            return;
        if (slice.elapsed() >= SliceMs) {
            // Steps back so that the next slice looks at this entry again: stopped at 500,
            // mCurrent becomes 499 and the loop's increment returns to 500.
            --mCurrent;
            mLooking = true;
            QMetaObject::invokeMethod(this, &WOverwrite::goToNextFile, Qt::QueuedConnection);
            return;
        }
        const TOverwriteFile &file = mFiles.at(mCurrent);
        if (!destinationExists(file))
            continue;
        const QFileInfo existing(file.destination);
        mName->setText(file.name);
        const QPixmap icon = KSharedFile::iconForFileName(file.name).pixmap(32, 32);
        mUpperPicture->setPixmap(icon);
        mLowerPicture->setPixmap(icon);
        mUpperText->setText(sizeAndDate(existing.size(), existing.lastModified()));
        mLowerText->setText(sizeAndDate(file.size, file.date));
        // On the last entry there are no later conflicts for the choice to apply to.
        mApplyToNext->setEnabled(mCurrent + 1 < mFiles.size());
        show();
        return;
    }
    // From here until the queued accept runs, a click on Yes or No finds no current entry and is
    // ignored.
    mCurrent = -1;
    // The creator connects to the answer only once this constructor has returned.
    QMetaObject::invokeMethod(this, &WOverwrite::accept, Qt::QueuedConnection);
}

void WOverwrite::yesClicked()
{
    if (mLooking || mCurrent < 0 || mCurrent >= mFiles.size())
        return;
    mFiles[mCurrent].overwrite = true;
    if (!mApplyToNext->isChecked()) {
        goToNextFile();
        return;
    }
    // Later entries without a conflict keep their flag and stay in the list.
    for (int i = mCurrent + 1; i < mFiles.size(); ++i) {
        if (destinationExists(mFiles.at(i)))
            mFiles[i].overwrite = true;
    }
    accept();
}

void WOverwrite::noClicked()
{
    if (mLooking || mCurrent < 0 || mCurrent >= mFiles.size())
        return;
    mFiles.removeAt(mCurrent);
    if (!mApplyToNext->isChecked()) {
        // The removal moved the following entry into this index. Refusing entry 2 leaves mCurrent
        // at 1, and the walk goes on at 2, which was entry 3 before.
        --mCurrent;
        goToNextFile();
        return;
    }
    // Runs backwards so that a removal shifts only entries already looked at. It includes
    // mCurrent, which now holds the entry after the refused one.
    for (int i = mFiles.size() - 1; i >= mCurrent; --i) {
        if (destinationExists(mFiles.at(i)))
            mFiles.removeAt(i);
    }
    accept();
}

void WOverwrite::accept()
{
    // The existing files stay: the download replaces its destination in one rename when it
    // completes, so a download that never completes loses nothing.
    finish(true);
}

void WOverwrite::reject()
{
    // Cancelling also drops the entries already answered with Yes: the receiver gets an empty
    // list.
    mFiles.clear();
    finish(false);
}

void WOverwrite::finish(bool accepted)
{
    // Emitted once, whichever way the dialog ends first.
    if (mAnswered)
        return;
    // Set before the signal, so that a receiver that closes the dialog in its slot cannot cause a
    // second answer. It also stops a slice that is still queued.
    mAnswered = true;
    mCurrent = -1;
    emit overwriteAccepted(mFiles);
    // The base class is called by name: this class's own accept and reject would come back here
    // and return without closing.
    if (accepted)
        WDialog::accept();
    else
        WDialog::reject();
}
