/*
 * Holds what the kinds of item share: a thumbnail made on first demand, and default answers for
 * data, actions and MIME type. thumbnail() takes the one the session has registered under
 * thumbnailKey() or has the subclass make it, then notes it in a locked table keyed by the item's
 * address. From then on the thumbnail's stateChanged goes out as emit_modified, and its
 * aboutToBeDeleted clears the note.
 */
#include "core/kitem.h"

#include "core/kmainservices.h"
#include "core/kobject.h"
#include "core/ksession.h"
#include "core/ktranslator.h"
#include "core/picturefit.h"
#include "core/kthumbnail.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMimeDatabase>

static void registerItemMetaTypes()
{
    qRegisterMetaType<KItem *>("KItemStar");
    qRegisterMetaType<KObject *>("KObjectStar");
}
Q_COREAPP_STARTUP_FUNCTION(registerItemMetaTypes)

namespace {
// The thumbnail objects of the items that hold one.
struct TItemThumbnails
{
    QMutex lock;
    QHash<const KItem *, KThumbnail *> objects;
};
Q_GLOBAL_STATIC(TItemThumbnails, gItemThumbnails)
} // namespace

KItem::KItem(qint32 id, QObject *parent)
    : QObject(parent)
    , mId(id)
    , mHasThumbnail(false)
    , mOwnName(false)
    , mThumbnailHeld(false)
{ }

KItem::~KItem()
{
    if (KThumbnail *thumbnail = thumbnailObject()) {
        setThumbnailObject(nullptr);
        // Only the base is left at this point, where emit_modified is pure virtual: a signal from
        // the dying thumbnail must not reach clearThumbnail.
        disconnect(thumbnail, nullptr, this, nullptr);
        delete thumbnail;
    }
}

KThumbnail *KItem::thumbnailObject() const
{
    // The flag spares an item without a thumbnail the lock and the lookup.
    if (!mThumbnailHeld)
        return nullptr;
    TItemThumbnails *table = gItemThumbnails();
    // A global static gives null once it is destroyed at program exit, which an item may outlive.
    if (!table)
        return nullptr;
    QMutexLocker locker(&table->lock);
    return table->objects.value(this);
}

void KItem::setThumbnailObject(KThumbnail *thumbnail)
{
    mThumbnailHeld = thumbnail != nullptr;
    TItemThumbnails *table = gItemThumbnails();
    if (!table)
        return;
    QMutexLocker locker(&table->lock);
    if (thumbnail)
        table->objects.insert(this, thumbnail);
    else
        table->objects.remove(this);
}

KThumbnail *KItem::thumbnail()
{
    if (KThumbnail *held = thumbnailObject())
        return held;
    if (!mHasThumbnail)
        return nullptr;
    // Items with one key share one thumbnail, so a picture is made or asked for once.
    KSession *session = KMainServices::currentSession();
    KThumbnail *thumb = session ? session->registeredThumbnail(thumbnailKey()) : nullptr;
    const bool made = !thumb;
    if (made)
        thumb = createThumbnail();
    // Nothing is noted when none could be made, so the next call tries again.
    if (!thumb)
        return nullptr;
    // Noted before emit_modified below, so a listener that asks for the thumbnail again gets this
    // one instead of making another.
    setThumbnailObject(thumb);
    connect(thumb, &KThumbnail::stateChanged, this, &KItem::emit_modified);
    connect(thumb, &KThumbnail::aboutToBeDeleted, this, &KItem::clearThumbnail);
    if (made && session)
        session->registerThumbnail(thumb);
    emit_modified();
    return thumb;
}

QPixmap KItem::thumbnailPixmap()
{
    KThumbnail *thumb = thumbnail();
    if (!thumb)
        return QPixmap();
    const QImage image = thumb->image();
    if (image.isNull())
        return QPixmap();
    // Framed as the thumbnail asks: a folder's as a tile, a picture's in a photo frame.
    return QPixmap::fromImage(fitImage(image, thumbnailSize(), thumb->mode()));
}

void KItem::clearThumbnail()
{
    // The thumbnail is being deleted by its owner: forget it only.
    setThumbnailObject(nullptr);
    emit_modified();
}

QVariant KItem::data(int role) const
{
    if (role == LocationRole)
        return KTranslator::formatLocation(filePath());
    return QVariant();
}

QList<qint32> KItem::actions() const
{
    return {};
}

bool KItem::execAction(int, QWidget *)
{
    return false;
}

QString KItem::mimeType() const
{
    const QString n = name();
    const int dot = n.lastIndexOf(QLatin1Char('.'));
    // No dot, or a dot at the end, means no extension: "readme" and "notes." give an empty type.
    if (dot < 0 || dot == n.size() - 1)
        return QString();
    const QString ext = n.mid(dot + 1).toLower();
    // The system's table of extensions stands in for the registry's "Content Type".
    static const QMimeDatabase db;
    // Looked up under a made-up stem, so the last extension alone decides: "a.tar.GZ" is asked for
    // as "x.gz".
    const QList<QMimeType> types = db.mimeTypesForFileName(QLatin1String("x.") + ext);
    if (types.isEmpty())
        return QString();
    return types.first().name();
}

KThumbnail *KItem::createThumbnail()
{
    return nullptr;
}

QString KItem::thumbnailKey() const
{
    return filePath();
}
