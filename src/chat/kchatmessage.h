#pragma once
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QDataStream;
class QDomElement;
class KChatShortcuts;
class KCnxMsgIn;
class KNetwork;
class KUser;

// One chat message: its HTML and compact text forms, who wrote it, to whom and when.
// A heap object without a parent; whoever a factory gives it to owns it.
class KChatMessage : public QObject
{
    Q_OBJECT
public:
    KChatMessage();
    ~KChatMessage() override;

    qint32 id() const { return mId; }
    QDateTime time() const { return mTime; }
    QString html() const { return mHtml; }
    QString text() const { return mText; }
    QString infoText() const { return mInfoText; }
    KUser *sender() const;
    // Users gone since the message was made are left out.
    QList<KUser *> recipients() const;
    bool fromServer() const { return mFromServer; }
    bool soundAlert() const { return mSoundAlert; }

    void setText(const QString &text) { mText = text; }
    void setHtml(const QString &html) { mHtml = html; }
    void setInfoText(const QString &text) { mInfoText = text; }
    void setRecipients(const QList<KUser *> &users);
    void setSoundAlert(bool on) { mSoundAlert = on; }

    // Mine, to these users; the pictures of the shortcut table are marked in the HTML.
    static KChatMessage *createOutgoing(KNetwork *network, const QList<KUser *> &users, const QString &html);
    // A line a peer's action makes on my side (bell, make-me-turn step).
    static KChatMessage *createFromUser(KUser *user, const QString &html);
    // Reads the one string of a received text; null when what is left after cleaning
    // shows nothing.
    static KChatMessage *createIncoming(KCnxMsgIn &message, KUser *user);
    // A "chatmessage" element of a server answer; null when it shows nothing.
    static KChatMessage *fromServerElement(KNetwork *network, const QDomElement &element);

    // The shortcut table of the application's network, null while it is closed.
    static const KChatShortcuts *currentShortcuts();
    static QString htmlToCompactText(const QString &html, const KChatShortcuts *shortcuts = currentShortcuts());
    static QString compactTextToHtml(const QString &text);
    static QString wrapShortcutPictures(const QString &html, const KChatShortcuts *shortcuts = currentShortcuts());
    static QString unwrapShortcutPictures(const QString &html, int emoticons,
                                          const KChatShortcuts *shortcuts = currentShortcuts());
    static QString imageSource(const QString &tag);
    // The information line of a server text ("" when none); remaining gets the message text.
    static QString parseSpecialText(const QString &text, QString *remaining);
    // What another user's HTML may hold, the one allow-list of received HTML: the text
    // formats our input writes, the program's own smileys and the image cache's pictures,
    // web, mail and item links and no chat action link but the recommendation's.
    static QString cleanReceivedHtml(const QString &html);
    // A received link target as kept, or an empty string.
    static QString receivedLink(const QString &target);
    static bool isAllowedPicture(const QString &source);

    // The history record. The reader takes no string or count longer than the bytes left
    // before end (the record's end, or the file's); false when the record is not whole.
    static void writeMessageRecord(QDataStream &out, const KChatMessage &message);
    static bool readMessageRecord(QDataStream &in, KChatMessage *message, KNetwork *network, qint64 end = -1);
    static bool skipMessageRecord(QDataStream &in, qint64 end = -1);

private:
    qint32 mId = 0;
    QDateTime mTime;
    QString mHtml;
    QString mText;
    QString mInfoText;
    QPointer<KUser> mSender;
    QList<QPointer<KUser>> mRecipients;
    bool mFromServer = false;
    bool mSoundAlert = true;
};
