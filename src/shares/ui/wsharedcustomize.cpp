/*
 * Builds a form for a shared item's look and turns it back into XML when the caller asks. The
 * constructor takes the starting values from the items and shows the item's thumbnail, or waits
 * for it through stateChanged. After that the picture's state lives in mThumbnail, mChosen and
 * mIsDefault: setThumbnail() and resetThumbnail() change the last two, and customXml() works out
 * the path to write from all three. Rating, tags and comments stay in their widgets until
 * customXml() reads them.
 */
#include "shares/ui/wsharedcustomize.h"

#include "chat/ui/wchattextedit.h"
#include "core/picturefit.h"
#include "core/kthumbnail.h"
#include "shares/ksharedcustom.h"
#include "shares/ksharedfile.h"
#include "shares/kshareditem.h"
#include "widgets/wlabelmovie.h"
#include "widgets/wrating.h"
#include "widgets/wtextinput.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSaveFile>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
QPixmap fitted(const QPixmap &picture, bool folder)
{
    return fitPixmap(picture, KItem::thumbnailSize(), folder ? 2 : 1);
}

// QSaveFile writes to a temporary file and puts it at the path on commit(), so a failed encode
// returns false and leaves no half-written picture there.
bool savePng(const QImage &picture, const QString &path)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && picture.save(&file, "png") && file.commit();
}
} // namespace

WSharedCustomize::WSharedCustomize(const QList<KSharedItem *> &items, bool heading, QWidget *parent)
    : QWidget(parent)
{
    const QSize side = KItem::thumbnailSize() - QSize(8, 8);
    mPlaceholder = QPixmap(side);
    mPlaceholder.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the label further down.
        QPainter painter(&mPlaceholder);
        const QString text = items.size() < 2 ? tr("Drop thumbnail or click here")
                                              : tr("Thumbnail edition is only possible for one element");
        const QRect box = mPlaceholder.rect().adjusted(4, 4, -4, -4);
        const int flags = Qt::AlignCenter | Qt::TextWordWrap;
        // The longer text outgrows the square in the default font: it shrinks to fit.
        QFont font = painter.font();
        // Half-point steps down to a floor of 6: a 9 point font tries 8.5, 8 and so on. A font
        // sized in pixels reports -1 here and is left as it is.
        while (font.pointSizeF() > 6 && QFontMetrics(font).boundingRect(box, flags, text).height() > box.height()) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
        }
        painter.setFont(font);
        painter.drawText(box, flags, text);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        // The outline is drawn on the right and bottom edges of the rectangle, which without the
        // -1 would fall just outside the pixmap.
        painter.drawRoundedRect(mPlaceholder.rect().adjusted(0, 0, -1, -1), 3, 3);
    }

    mSeveral = items.size() > 1;
    const int rating = KSharedCustom::commonRating(items);
    const QString tags = KSharedCustom::commonTags(items);
    mInitialComments = KSharedCustom::commonComments(items);

    if (items.size() == 1) {
        KSharedItem *item = items.first();
        mItem = item;
        mFolder = item->isFolderOrDirectory();
        // For an image file the picture control becomes read-only, and customXml() then writes no
        // thumbnail element.
        const auto *file = qobject_cast<const KSharedFile *>(item);
        mImageFile = file && file->isImage();
        if (const KSharedCustom *custom = item->custom(); custom && custom->hasThumbnail()) {
            mThumbnail = custom->thumbnail();
            mIsDefault = false;
        }
    } else if (items.isEmpty()) {
        // With no item, a chosen picture is still prepared and fitted the way a folder's is.
        mFolder = true;
    }

    auto *box = new QVBoxLayout(this);
    if (heading) {
        auto *label = new QLabel(QLatin1String("<b>")
                                 + (items.size() < 2 ? tr("You can customize appearance of this element:")
                                                     : tr("You can customize appearance of these elements:"))
                                 + QLatin1String("</b>"));
        label->setWordWrap(true);
        box->addWidget(label);
    } else {
        box->setContentsMargins(0, 0, 0, 0);
    }

    mPicture = new WLabelMovie(0, nullptr);
    mPicture->setFixedSize(KItem::thumbnailSize());
    connect(mPicture, &WLabelMovie::resetClicked, this, &WSharedCustomize::resetThumbnail);
    // Clicks and dropped files go back into the control itself. Only a finished image or a reset
    // reaches this widget.
    connect(mPicture, &WLabelMovie::clicked, mPicture, &WLabelMovie::browse);
    connect(mPicture, &WLabelMovie::fileDropped, mPicture, &WLabelMovie::dropImageFromFile);
    connect(mPicture, &WLabelMovie::imageDropped, this, &WSharedCustomize::setThumbnail);

    if (mSeveral) {
        mPicture->setReadOnly(true);
        mPicture->setPixmap(mPlaceholder);
    } else {
        mPicture->setReadOnly(mImageFile);
        mPicture->setResetEnabled(!mIsDefault);
        KThumbnail *thumbnail = mItem ? mItem->thumbnail() : nullptr;
        if (!thumbnail) {
            mPicture->setPixmap(mPlaceholder);
        } else if (!thumbnail->image().isNull()) {
            showItemThumbnail(thumbnail);
        } else {
            // Still being made: it shows once it is there.
            connect(thumbnail, &KThumbnail::stateChanged, this, &WSharedCustomize::updateThumbnail);
        }
    }

    auto *ratingLabel = new QLabel(tr("Rating:"));
    mRating = new WRating(nullptr);
    ratingLabel->setBuddy(mRating);
    mRating->setRating(rating);
    auto *tagsLabel = new QLabel(tr("Tags:"));
    mTags = new QLineEdit;
    tagsLabel->setBuddy(mTags);
    mTags->setText(tags);
    auto *commentsLabel = new QLabel(tr("Comments:"));
    mComments = new WTextInput(true, nullptr);
    mComments->setMinimumHeight(100);
    commentsLabel->setBuddy(mComments);
    mComments->setText(mInitialComments);
    // Has to be read back after setText(), since it records what the editor made of the text;
    // customXml() compares against it.
    mShownComments = KSharedCustom::stripParagraph(commentsHtml());

    auto *fields = new QVBoxLayout;
    fields->addWidget(ratingLabel);
    fields->addWidget(mRating);
    fields->addWidget(tagsLabel);
    fields->addWidget(mTags);
    auto *top = new QHBoxLayout;
    top->addWidget(mPicture, 32);
    top->addLayout(fields);
    box->addLayout(top);
    box->addSpacing(16);
    box->addWidget(commentsLabel);
    box->addWidget(mComments);
}

WSharedCustomize::~WSharedCustomize() = default;

void WSharedCustomize::showItemThumbnail(KThumbnail *thumbnail)
{
    mPicture->setPixmap(fitted(QPixmap::fromImage(thumbnail->image()), mFolder));
}

void WSharedCustomize::setThumbnail(const QImage &picture)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // mChosen keeps the prepared picture, which is what customXml() saves. The fitted copy on the
    // next line is for display only.
    mChosen = QPixmap::fromImage(KSharedCustom::prepareThumbnailImage(picture, mFolder));
    mPicture->setPixmap(fitted(mChosen, mFolder));
    mIsDefault = false;
    mPictureEdited = true;
    mPicture->setResetEnabled(true);
    QApplication::restoreOverrideCursor();
}

void WSharedCustomize::resetThumbnail()
{
    mPicture->setPixmap(mPlaceholder);
    // An empty mChosen together with mIsDefault makes customXml() write an empty thumbnail value,
    // even if mThumbnail still holds the stored path.
    mChosen = QPixmap();
    mIsDefault = true;
    mPictureEdited = true;
    mPicture->setResetEnabled(false);
}

void WSharedCustomize::updateThumbnail()
{
    // mItem is cleared by QPointer when the item is destroyed, so a late signal finds null and
    // does nothing.
    KThumbnail *thumbnail = mItem ? mItem->thumbnailObject() : nullptr;
    if (!thumbnail || thumbnail->image().isNull() || !mChosen.isNull() || mPictureEdited)
        return;
    showItemThumbnail(thumbnail);
}

QString WSharedCustomize::commentsHtml() const
{
    // Qt writes an empty paragraph as a line break: an empty editor is no comment.
    if (mComments->edit()->document()->isEmpty())
        return QString();
    return mComments->simplifiedHtml();
}

// One item, or none, gets rating, tags and comments written even if untouched. With several, a
// value left alone is omitted: if only the tags were edited, the fragment holds just the tags, and
// the items keep their differing ratings and comments.
QString WSharedCustomize::customXml()
{
    QString xml;
    if (!mPicture->isReadOnly() && !mSeveral) {
        // Starts from the stored path, so a custom picture that was neither replaced nor reset is
        // written back unchanged.
        QString value = mThumbnail;
        if (!mChosen.isNull()) {
            const QImage picture = mChosen.toImage();
            // Only a picture of ours is ever overwritten; a path from elsewhere gets a new file.
            if (value.isEmpty() || !KSharedCustom::isOwnPicture(value)) {
                value = KSharedCustom::createThumbnailFile(picture, mFolder);
            } else {
                QFile::remove(value);
                // If saving fails, the value is emptied so that the fragment does not name a file
                // that is not there.
                if (!savePng(picture, value))
                    value.clear();
            }
        } else if (mIsDefault) {
            value.clear();
        }
        xml += KSharedCustom::fragment(QStringLiteral("thumbnail"), value);
    }
    if (!mSeveral || mRating->isModified())
        xml += QStringLiteral("<rating>%1</rating>").arg(mRating->rating());
    if (!mSeveral || mTags->isModified())
        xml += KSharedCustom::fragment(QStringLiteral("tags"), mTags->text().simplified());
    const QString comments = commentsHtml();
    const QString stored = KSharedCustom::stripParagraph(comments);
    // With several items the comment has to differ from both the shared text and its first
    // rendering in the editor. Either match means the user changed nothing, and writing it would
    // replace each item's own comment.
    if (!mSeveral || (stored != mInitialComments && stored != mShownComments))
        xml += KSharedCustom::fragment(QStringLiteral("comments"), comments);
    return xml;
}
