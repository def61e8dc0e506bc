#pragma once
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class KSharedItem;
class KThumbnail;
class QLineEdit;
class WLabelMovie;
class WRating;
class WTextInput;

// Edits the customization of my shared items (picture, rating, tags, comment) and turns
// it into a custom fragment for the caller to apply. Several items start from what they
// share and get only what the user changed; only a single item's picture can be edited.
class WSharedCustomize : public QWidget
{
    Q_OBJECT
public:
    // No items: a folder still being created.
    WSharedCustomize(const QList<KSharedItem *> &items, bool heading, QWidget *parent = nullptr);
    ~WSharedCustomize() override;

    // The fragment of the edited values. A chosen picture is written to disk here (and the
    // one it replaces deleted), so it is called once, when the user confirms.
    QString customXml();

    WLabelMovie *pictureControl() const { return mPicture; }
    WRating *ratingControl() const { return mRating; }
    WTextInput *commentsEditor() const { return mComments; }
    QLineEdit *tagsEdit() const { return mTags; }
    QPixmap placeholder() const { return mPlaceholder; }
    bool isDefault() const { return mIsDefault; }
    QPixmap chosen() const { return mChosen; }

public slots:
    void setThumbnail(const QImage &picture);
    void updateThumbnail();
    void resetThumbnail();

private:
    void showItemThumbnail(KThumbnail *thumbnail);
    QString commentsHtml() const;

    WLabelMovie *mPicture;
    WRating *mRating;
    WTextInput *mComments;
    QLineEdit *mTags;
    QPixmap mPlaceholder;
    bool mIsDefault = true;
    QPixmap mChosen;
    QString mThumbnail;
    bool mImageFile = false;
    bool mFolder = false;
    bool mSeveral = false;
    QString mInitialComments;
    // The comment as the editor renders it at the start: Qt writes its own markup around
    // a stored comment, which is not an edit.
    QString mShownComments;
    // The single item, whose thumbnail may still be on its way.
    QPointer<KSharedItem> mItem;
    // A picture was chosen or reset here: a late item thumbnail no longer shows.
    bool mPictureEdited = false;
};
