#include "shares/ksharedfile.h"

#include "core/kblockpool.h"
#include "core/kclock.h"
#include "core/kthumbnail.h"
#include "core/klog.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "platform/kfilename.h"
#include "platform/kfiletypes.h"
#include "core/crc32.h"

#include <QAbstractFileIconProvider>
#include <QCache>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageIOHandler>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <vector>

namespace {
// Never destroyed: a file may go after the statics do (a tree dropped at exit).
KBlockPool &filePool()
{
    static KBlockPool *pool = new KBlockPool(sizeof(KSharedFile));
    return *pool;
}

const QLatin1String kIncompleteSuffix(".downloading.state");
constexpr qint64 kCrcRange = 262144;
constexpr qint64 kCrcMinimumSize = 2 * kCrcRange;
constexpr qint64 kCrcBlock = 4096;
constexpr int kIconCacheSize = 1024;

// The image formats the reader supports, lower-cased. Made once, whichever thread makes
// the first file: scans build files on the pool.
// Read from the image plugins' descriptions rather than asked of the reader, which loads
// every plugin with its libraries (some 9 ms and 2 MB) to learn what each can read: a scan
// only wants to know which names are pictures, and a process that shows none never needs
// them. The reader's own formats come first.
const QSet<QString> &imageFormats()
{
    static const QSet<QString> formats = [] {
        QSet<QString> names{QStringLiteral("bmp"), QStringLiteral("pbm"), QStringLiteral("pgm"), QStringLiteral("png"),
                            QStringLiteral("ppm"), QStringLiteral("xbm"), QStringLiteral("xpm")};
        const auto addKeys = [&names](const QJsonObject &description) {
            if (description.value(QLatin1String("IID")).toString()
                != QLatin1String(QImageIOHandlerFactoryInterface_iid))
                return;
            const QJsonArray keys =
                description.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray();
            for (const QJsonValue &key : keys)
                names.insert(key.toString().toLower());
        };
        for (const QStaticPlugin &plugin : QPluginLoader::staticPlugins())
            addKeys(plugin.metaData());
        for (const QString &folder : QCoreApplication::libraryPaths()) {
            const QDir plugins(folder + QStringLiteral("/imageformats"));
            for (const QString &file : plugins.entryList(QDir::Files)) {
                // Reads the description from the file; the library is not loaded.
                QPluginLoader plugin(plugins.filePath(file));
                addKeys(plugin.metaData());
            }
        }
        names.remove(QString());
        return names;
    }();
    return formats;
}

// An ASCII suffix of at most eight characters as one number, lower-cased, a byte a
// character; 0 for any other (a scan asks for every file whether it is a picture).
quint64 shortSuffixKey(const QChar *suffix, qsizetype length)
{
    if (length < 1 || length > 8)
        return 0;
    quint64 key = 0;
    for (qsizetype i = 0; i < length; ++i) {
        char16_t c = suffix[i].unicode();
        if (c == 0 || c >= 0x80)
            return 0;
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        key = key << 8 | c;
    }
    return key;
}

// The keys of the image formats that have one, sorted.
const std::vector<quint64> &imageFormatKeys()
{
    static const std::vector<quint64> keys = [] {
        std::vector<quint64> made;
        for (const QString &format : imageFormats()) {
            if (const quint64 key = shortSuffixKey(format.constData(), format.size()))
                made.push_back(key);
        }
        std::sort(made.begin(), made.end());
        return made;
    }();
    return keys;
}

// Icons and type texts by extension; asked on the GUI thread only.
QCache<QString, QIcon> &iconCache()
{
    static QCache<QString, QIcon> cache(kIconCacheSize);
    static const bool emptiedAtEnd = [] {
        // Icons must not outlive the application object.
        qAddPostRoutine([] { iconCache().clear(); });
        return true;
    }();
    Q_UNUSED(emptiedAtEnd);
    return cache;
}

QHash<QString, QString> &typeTextCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

QString extensionOf(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

// The register after the range, continuing from reg; 0 on any failure, and a register that
// ends at 0 goes on as 1, so that 0 keeps meaning "no CRC".
quint32 rangeCrc(QFile &file, qint64 offset, qint64 length, quint32 reg)
{
    if (!file.seek(offset))
        return 0;
    char block[kCrcBlock];
    while (length > 0) {
        const qint64 want = qMin(length, kCrcBlock);
        if (file.read(block, want) != want)
            return 0;
        reg = crc32Update(reinterpret_cast<const uchar *>(block), int(want), reg);
        length -= want;
    }
    return reg == 0 ? 1 : reg;
}
} // namespace

KSharedFile::KSharedFile(const QString &name, qint64 size, const QDateTime &lastModified, const QDateTime &creationDate,
                         const QDateTime &now)
    : KSharedItem(FileType, name, 0)
{
    init();
    setCreationDate(creationDate);
    // Counted as new for the alert icons; decided once, here: within three days in UTC,
    // counted from the instants (a scan makes files by the thousand; no dates converted).
    qint64 days = 0;
    if (creationDate.isValid()) {
        const auto utcDay = [](qint64 msecs) {
            constexpr qint64 kMSecsPerDay = 24 * 60 * 60 * 1000;
            return msecs >= 0 ? msecs / kMSecsPerDay : -((-msecs - 1) / kMSecsPerDay) - 1;
        };
        const QDateTime reference = now.isValid() ? now : KClock::nowUtc();
        days = utcDay(reference.toMSecsSinceEpoch()) - utcDay(creationDate.toMSecsSinceEpoch());
    }
    setNewFileCount(days < 3 ? 1 : 0);
    mLastModified = lastModified.toUTC();
    if (!(flags() & Incomplete))
        setSize(size);
}

KSharedFile::KSharedFile(const QString &name, qint32 id)
    : KSharedItem(FileType, name, id)
{
    init();
}

void KSharedFile::init()
{
    (void)imageFormatKeys();
    const QString fileName = name();
    // The last letter first: most names end otherwise, and the full tests cost a call each.
    const char16_t last = fileName.isEmpty() ? u'\0' : fileName.back().unicode();
    if (last == u'e' && fileName.endsWith(kIncompleteSuffix))
        setFlags(Incomplete);
    if (isImageFile(fileName))
        setHasThumbnail(true);
    // Without a lower-cased copy per file: no other letter lower-cases to these.
    if ((last == u'r' || last == u'R' || last == u'z' || last == u'Z')
        && (fileName.endsWith(QLatin1String(".cbr"), Qt::CaseInsensitive)
            || fileName.endsWith(QLatin1String(".cbz"), Qt::CaseInsensitive)))
        setHasThumbnail(true);
}

void *KSharedFile::operator new(std::size_t size)
{
    return size == sizeof(KSharedFile) ? filePool().allocate() : ::operator new(size);
}

void KSharedFile::operator delete(void *block, std::size_t size) noexcept
{
    if (size == sizeof(KSharedFile))
        filePool().release(block);
    else
        ::operator delete(block);
}

KSharedFile::~KSharedFile()
{
    if (QFutureWatcher<quint32> *watcher = crcWatcher()) {
        disconnect(watcher, nullptr, this, nullptr);
        watcher->cancel();
        watcher->waitForFinished();
        delete watcher;
    }
}

QFutureWatcher<quint32> *KSharedFile::crcWatcher() const
{
    // Only createCrc() gives a file an object child.
    QObject *child = findChild<QFutureWatcherBase *>(QString(), Qt::FindDirectChildrenOnly);
    return static_cast<QFutureWatcher<quint32> *>(child);
}

bool KSharedFile::isComputingCrc() const
{
    return crcWatcher() != nullptr;
}

void KSharedFile::setFileInfo(qint64 size, const QDateTime &lastModified)
{
    const QDateTime utc = lastModified.toUTC();
    if (size == this->size() && utc == mLastModified)
        return;
    setSize(size);
    mLastModified = utc;
    mCrc.storeRelease(0);
    // A picture changed on disk gets a new thumbnail when next shown or asked for.
    if (KThumbnail *thumbnail = thumbnailObject())
        delete thumbnail;
    emit_modified();
}

quint32 KSharedFile::computeCrc()
{
    if (const quint32 known = crc())
        return known;
    const quint32 value = createCrcFromFile(localPath());
    if (value != 0)
        mCrc.storeRelease(qint32(value));
    return value;
}

void KSharedFile::createCrc()
{
    if (crcWatcher())
        return;
    auto *watcher = new QFutureWatcher<quint32>(this);
    connect(watcher, &QFutureWatcher<quint32>::finished, this, &KSharedFile::createCrcFinished);
    // The path is taken here: the tree is not read from the pool.
    const QString path = localPath();
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), &KSharedFile::createCrcFromFile, path));
}

void KSharedFile::createCrcFinished()
{
    QFutureWatcher<quint32> *watcher = crcWatcher();
    if (!watcher)
        return;
    const QFuture<quint32> future = watcher->future();
    const quint32 value = future.isValid() && future.resultCount() > 0 ? future.result() : 0;
    mCrc.storeRelease(qint32(value));
    watcher->setParent(nullptr);
    watcher->deleteLater();
    emit crcCreated(value);
}

quint32 KSharedFile::createCrcFromFile(const QString &localPath)
{
    qCDebug(lcShares, "KSharedFile::createCrcFromFile(%s)", qUtf8Printable(localPath));
    if (localPath.isEmpty())
        return 0;
    QFile file;
    if (!KFileName::openForReading(file, localPath))
        return 0;
    const qint64 size = file.size();
    if (size < kCrcMinimumSize)
        return 0;
    const quint32 head = rangeCrc(file, 0, kCrcRange, 0xFFFFFFFFu);
    if (head == 0)
        return 0;
    quint32 result = rangeCrc(file, size - kCrcRange, kCrcRange, head);
    if (result != 0 && result != 0xFFFFFFFFu)
        result = ~result;
    return result;
}

bool KSharedFile::isImageFile(const QString &fileName)
{
    // The suffix: what follows the last dot of the last path component, found from the end
    // in one pass.
    const QChar *name = fileName.constData();
    qsizetype dot = fileName.size() - 1;
    while (dot >= 0 && name[dot] != u'.') {
        if (name[dot] == u'/')
            return false;
        --dot;
    }
    if (dot < 0 || dot == fileName.size() - 1)
        return false;
    const qsizetype length = fileName.size() - dot - 1;
    if (const quint64 key = shortSuffixKey(fileName.constData() + dot + 1, length)) {
        const std::vector<quint64> &keys = imageFormatKeys();
        return std::binary_search(keys.cbegin(), keys.cend(), key);
    }
    return imageFormats().contains(fileName.mid(dot + 1).toLower());
}

QIcon KSharedFile::iconForFileName(const QString &fileName)
{
    QString name = fileName;
    if (name.endsWith(kIncompleteSuffix))
        name.truncate(name.lastIndexOf(kIncompleteSuffix));
    name = name.mid(name.lastIndexOf(u'\\') + 1);
    const QString extension = extensionOf(name);
    if (extension.isEmpty())
        return fileIconProvider()->icon(QAbstractFileIconProvider::File);
    if (const QIcon *cached = iconCache().object(extension))
        return *cached;
    const QIcon icon = KFileTypes::instance().iconForExtension(extension);
    // Not cached: a desktop that learns the type later is asked again.
    if (icon.isNull())
        return fileIconProvider()->icon(QAbstractFileIconProvider::File);
    iconCache().insert(extension, new QIcon(icon));
    return icon;
}

QString KSharedFile::typeTextForFileName(const QString &fileName)
{
    if (fileName.endsWith(kIncompleteSuffix))
        return tr("Incomplete file");
    const QString extension = extensionOf(fileName);
    if (extension.isEmpty())
        return QString();
    QHash<QString, QString> &cache = typeTextCache();
    const QString cached = cache.value(extension);
    if (!cached.isEmpty())
        return cached;
    QString text = KFileTypes::instance().typeTextForExtension(extension);
    if (text.isEmpty())
        text = fileIconProvider()->type(QFileInfo());
    cache.insert(extension, text);
    return text;
}

QIcon KSharedFile::icon() const
{
    return iconForFileName(name());
}

QVariant KSharedFile::data(int role) const
{
    if (role == DescriptionRole)
        return typeTextForFileName(name());
    return KSharedItem::data(role);
}

bool KSharedFile::readFromMessage(KCnxMsgIn *message)
{
    qint64 size = 0;
    QDateTime date;
    *message >> size >> date;
    if (message->isBad())
        return false;
    if (size == this->size() && date == mLastModified)
        return false;
    setSize(size);
    mLastModified = date;
    mCrc.storeRelease(0);
    return true;
}

void KSharedFile::writeToMessage(KCnxMsgOut *message) const
{
    *message << size() << mLastModified;
}
