#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class KCnxHttp;
class KMediaSender;
class KMediaServer;
class KNetwork;
class KSharedItem;
class KThumbnail;
class KTrafficDownloadFile;
class KTrafficHttpUpload;
class KTrafficItem;
class KUserMe;
class QFile;
struct THttpResponse;

// One file of a zipped answer, fixed when the answer starts.
struct TZipEntry
{
    QString sharePath;
    QString localPath;
    qint64 size = 0;
    // Local time.
    QDateTime date;
    qint64 headerOffset = 0;
    // The path below the zipped folder, "/" between the parts.
    QString name;
    quint16 dosDate = 0;
    quint16 dosTime = 0;
    // Running CRC-32: 0xFFFFFFFF before the first byte, final after the last.
    quint32 crc = 0xFFFFFFFF;

    QByteArray nameBytes() const { return name.toUtf8(); }
    // Bit 3 (sizes and CRC after the data), and bit 11 for a name that is not ASCII.
    quint16 flags() const;
    // Local header with the name, data descriptor, central directory header with the name.
    QByteArray localHeader() const;
    QByteArray descriptor() const;
    QByteArray centralHeader() const;
    // The end of the central directory.
    static QByteArray endRecord(int count, qint64 centralSize, qint64 centralOffset);
};

// One HTTP connection of the media server and the one answer it gets: the checks of
// the request, the caller's access, the routing by the first path segment, the
// answer's header, the sending as the connection drains (a file or a ZIP file over a TCP
// connection of our own goes on a sending thread, KMediaSender), and the access log.
class KMediaServerClient : public QObject
{
    Q_OBJECT
public:
    // Bytes of a file, download or archive read and sent at a time.
    static constexpr int BlockSize = 65536;
    // Folder listings are queued in pieces of this many items.
    static constexpr int ListingBlockItems = 100;
    // The access log is emptied when it has grown past this.
    static constexpr qint64 MaxLogSize = 1048576;
    // ZIP entries are checked against the share tree this far ahead of the one being sent
    // on a sending thread (and the next one always): more than it sends between two looks.
    static constexpr qint64 CheckAheadBytes = 64 * 1024 * 1024;
    // Most entries and bytes an archive can hold without ZIP64 records.
    static constexpr int MaxZipEntries = 65535;
    static constexpr qint64 MaxZipBytes = 0xFFFFFFFFLL;

    // A request head must be whole within this; an answer held in memory and sent is
    // closed this long after, when the caller has not closed it. Tests shorten it.
    static int &headTimeoutMs();
    // An answer whose caller takes nothing of it for this long ends, and frees its place.
    // Tests shorten it.
    static int &sendIdleTimeoutMs();

    // Who a caller is, by what it brought.
    enum ECaller {
        NoCaller,      // nothing that counts: refused
        PairingCaller, // a browser here on the plain addresses: the pairing page and its calls
        BrowserCaller, // a browser here in the private area with its session: everything
        PlayerCaller,  // a player here with the token of the stream it asks for
        RemoteCaller   // through the relay or from elsewhere, with the session id
    };
    // Whether a caller of this kind may ask for this command ("" the start page); items
    // are looked at by the handlers (isReachable).
    static bool mayReach(ECaller caller, const QString &command);
    // Scripts, styles and documents a browser would run or show as a page: served as
    // attachments. By the content type and by the name's extension, in any case.
    static bool isActiveContent(const QString &contentType, const QString &fileName);

    KMediaServerClient(KMediaServer *server, KCnxHttp *connection, bool tunnel);
    ~KMediaServerClient() override;

    KCnxHttp *connection() const { return mCnx; }
    // A whole request head came.
    bool hasRequest() const { return mHeadSeen; }
    int status() const { return mStatus; }
    // Ends the connection at once, without an answer (pushed out for a newcomer).
    void drop();
    // Who holds this answer's place among the callers that are capped (a player's address,
    // the relay, a remote address); empty for the browser and for answers not started.
    const QString &placeKey() const { return mPlaceKey; }

    void answer();
    bool processRequest();
    void appendBody(const QByteArray &block);
    void flushBody();
    void sendNext();
    void createHttpUpload(const QString &path, qint64 size);

    // "Tue, 07 May 2024 10:20:30 GMT".
    static QString httpDate(const QDateTime &time);
    // The MS-DOS date and time of a local time; a null, invalid or out-of-range time
    // counts as 1980-01-01 00:00.
    static void dosDateTime(const QDateTime &local, quint16 *dosDate, quint16 *dosTime);
    // The value of "Content-Disposition" for a file name: an ASCII fallback, and the
    // name itself in UTF-8; without a name, "attachment" alone.
    static QString contentDisposition(const QString &name);
    static QString reasonPhrase(int status);
    // What a text of outside origin becomes in one access-log field.
    static QString logEscaped(const QString &text);
    // Appends one line to "server.log" in the folder, emptied first when it has passed
    // MaxLogSize.
    static void appendLog(const QString &folder, const QString &line);
    // A text as a JavaScript string literal that cannot end the script it stands in.
    static QString scriptString(const QString &text);
    // "<", ">", "&" and the double quote as entities; with latin1, characters beyond
    // U+00FF as numeric references too.
    static QString xmlEscaped(const QString &text, bool latin1 = false);
    // The listings as they are queued: a new block after every ListingBlockItems items.
    static QList<QByteArray> folderListing(KSharedItem *item, const QString &pathText);
    static QList<QByteArray> trafficListing(const QList<KTrafficItem *> &items);
    static QString listingItem(KSharedItem *item);
    static QString trafficItemXml(KTrafficItem *item);
    // The plain address's page, which lets a browser into the private area; startCall is
    // the script that starts it ("tpStart(target);", or a state shown as it is).
    static QString pairingPageHtml(const QString &startCall);

public slots:
    void on_mCnx_readyHeader();
    void on_mCnx_disconnected();
    void on_mCnx_readyWrite();
    void sendThumbnail(KThumbnail *thumbnail);
    void sendAvatar();
    void dataBlockReceived();
    void close();
    void sharedItemModified();

private:
    KNetwork *network() const;
    KUserMe *me() const;
    // The one access rule: what the caller brought, for this request.
    ECaller identifyCaller();
    // A caller through the relay, or from another computer: only what lies in my folders
    // available from HTTP.
    bool isRemote() const { return mRemote; }
    bool isReachable(const KSharedItem *item) const;
    KSharedItem *myItem(const QString &sharePath) const;
    QString field(const QString &key) const;
    void readRange();
    QString readCommand(const QString &path) const;
    void sendErrorAnswer(int status);
    void sendTrace();
    // The pairing page, and its two calls (ask, then poll with the secret).
    bool pairingPage(const QString &target);
    bool pairRequest();
    bool pairWait();
    bool privateAlive();
    bool forward(const QString &handle);
    void setJsonBody(const QList<QPair<QString, QString>> &values);
    // The fields every answer carries after its status line.
    void addCommonFields(THttpResponse &header, bool sandboxed) const;
    void startIdleClose();
    // Ends an answer whose caller has taken nothing of it for sendIdleTimeoutMs.
    void watchSending();
    void disconnectWhenDrained();
    void writeLogLine();
    void setServedItem(KSharedItem *item);
    // What of the served item the answer depends on: a file's name, size and date, a
    // directory's name and revisions. Its picture, rating or tags are not sent.
    static QString contentOf(const KSharedItem *item);
    void setServedDownload(KTrafficDownloadFile *download);
    void clearServed();
    void finishStream();

    // Handlers: true to answer now (status 200 or an error), false to answer later.
    bool startPage();
    bool getAvatar(const QString &argument);
    bool getPreview(const QString &argument);
    bool playTraffic(const QString &argument);
    bool playObject(const QString &argument);
    bool downloadObject(const QString &argument);
    bool downloadDirectory(const QString &argument);
    bool downloadList(const QString &argument);
    bool browseDirectory(const QString &argument);
    bool browseTraffic();
    bool browseSmallTraffic();

    bool openSharedFile(const QString &argument, bool asAttachment);
    void setThumbnailBody(KThumbnail *thumbnail);
    void sendDownloadBlock();
    void sendFileBlock();
    bool startZip(KSharedItem *folder);
    qint64 addZipFolder(const QList<KSharedItem *> &items, qint64 offset);
    bool finishZip(const QString &argument);
    qint64 addZipFile(KSharedItem *file, qint64 offset);
    void sendZipBlock();
    bool entryStillMatches(const TZipEntry &entry) const;
    // A file or a ZIP file over a TCP connection of our own goes on a sending thread,
    // head and body; false to send it here.
    bool startSender(const THttpResponse &header);
    void senderProgressed();
    void senderFinished();
    // Lets the sending thread go on to the entries that still match the share tree.
    void checkEntriesAhead();

    KMediaServer *mServer;
    KCnxHttp *mCnx;
    const bool mTunnel;
    ECaller mCaller = NoCaller;
    bool mIdentified = false;
    bool mRemote = false;
    int mStatus = 0;
    QPointer<KThumbnail> mPendingThumbnail;
    QPointer<KSharedItem> mServedItem;
    QString mServedContent;
    QPointer<KTrafficDownloadFile> mServedDownload;
    QList<TZipEntry> mEntries;
    int mEntryCount = 0;
    int mEntryIndex = 0;
    int mCentralIndex = 0;
    qint64 mArchiveBytes = 0;
    qint64 mCentralSize = 0;
    std::unique_ptr<QFile> mFile;
    std::unique_ptr<KMediaSender> mSender;
    // Entries found still matching, for the sending thread; the one shown on the transfer.
    int mCheckedEntries = 0;
    bool mCheckFailed = false;
    int mShownEntry = -1;
    qint64 mRangeStart = -1;
    qint64 mRangeLast = -1;
    qint64 mPosition = 0;
    // Where the body ends: totalLength, or one past the last byte of a range.
    qint64 mEnd = 0;
    qint64 mTotalLength = 0;
    QString mContentType;
    bool mAttachment = false;
    QString mAttachmentName;
    QString mCommand;
    // The request's path; in the private area, the part after its random path, from "/".
    QString mPath;
    bool mPrivate = false;
    // The cookie this answer hands the browser, empty for none.
    QString mSetCookie;
    // A page of ours that runs its script (the start page, the pairing page).
    bool mOwnPage = false;
    QString mLocation;
    QString mMethod;
    QMap<QString, QString> mFields;
    QList<QByteArray> mPendingBody;
    QPointer<KTrafficHttpUpload> mHttpUpload;
    QList<QMetaObject::Connection> mWaits;
    QTimer mTimer;
    QTimer mSendWatch;
    int mStillTicks = 0;
    QString mPlaceKey;
    // The player's address this stream was opened with.
    QString mGrant;
    bool mHeadSeen = false;
    bool mHeaderSent = false;
    bool mStreaming = false;
    bool mClosed = false;
    bool mLogged = false;
    bool mDisconnectPending = false;
};
