#pragma once
#include <QObject>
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
