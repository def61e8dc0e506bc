#pragma once
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

class KCnxMsgIn;
class QDomElement;
class KCnxMsgOut;
class KSharedItem;

// The customization of one shared item: rating, tags, comments and a chosen picture. My
// items keep theirs on disk; a contact's item holds what its record carried, read-only.
// The item owns it.
class KSharedCustom : public QObject
{
    Q_OBJECT
public:
    explicit KSharedCustom(KSharedItem *item);

    KSharedItem *item() const { return mItem; }
    // The number of its file among the saved customizations; 0 until its first save.
    int number() const { return mNumber; }
    int rating() const { return mRating; }
    QString tags() const { return mTags; }
    QString comments() const { return mComments; }
    QString thumbnail() const { return mThumbnail; }
    bool hasThumbnail() const { return !mThumbnail.isEmpty(); }

    // Applies a custom fragment ("rating", "tags", "comments", "thumbnail", "id"
    // elements) or a whole custom document; what it leaves out stays.
    void readXml(const QString &xml);
    void readElement(const QDomElement &element);
    // Where chosen pictures are kept: "thumbnails" beside the definitions.
    static QString thumbnailsPath();
    // Where my items' records are kept: "customs" beside the definitions, "<n>.xml" each.
    static QString customsPath();
    // A fragment of one element, its value escaped (a path may hold "<" or "&").
    static QString fragment(const QString &tag, const QString &value);

    // Writes the record's file, taking the next number at the first save.
    void save();
    // At sign-in: applies every saved record to the item of its path; of two records of one
    // path the later-modified wins and the other file goes.
    static void loadAll();
    // The number the next first save takes.
    static int nextNumber();

    // Pictures chosen for items, reduced for storage: a folder's cropped to a centred
    // square of 256, another's fitted within 256 by 256; none is enlarged.
    static QImage prepareThumbnailImage(const QImage &picture, bool folder);
    // Stores a picture as the next numbered PNG of "thumbnails"; its path, or empty.
    static QString createThumbnailFile(const QImage &picture, bool folder);
    // Stores a picture in place of the record's; its path, or empty.
    QString replaceThumbnail(const QImage &picture);
    // Whether a path is a picture of "thumbnails" (the only ones ever deleted or overwritten).
    static bool isOwnPicture(const QString &path);

    // The value all items share, else 0 or empty (also when one has no record).
    static int commonRating(const QList<KSharedItem *> &items);
    static QString commonTags(const QList<KSharedItem *> &items);
    static QString commonComments(const QList<KSharedItem *> &items);

    // Five stars, the first ones lit (rating bounded to 0..5): 73 by 13, and 49 by 8.
    static QPixmap ratingPixmap(int rating);
    static QPixmap smallRatingPixmap(int rating);

    // The part of an item record: rating, tags, comments. A peer's rating is kept as it
    // came (painting bounds it); true when anything changed.
    bool readFromMessage(KCnxMsgIn *message);
    void writeToMessage(KCnxMsgOut *message) const;

    // A comment is kept without the one paragraph element that wraps it.
    static QString stripParagraph(const QString &comments);

private:
    KSharedItem *mItem;
    int mNumber = 0;
    int mRating = 0;
    QString mComments;
    QString mTags;
    QString mThumbnail;
};
