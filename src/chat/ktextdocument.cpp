/*
 * Keeps the pictures of a text document in step with its text: it records where they stand,
 * supplies their images on demand and repaints them when a frame or new cache data arrives. Edits
 * reach onContentsChange, which updates mPositions and may queue shortcut detection. Image
 * requests reach allowedResource, which answers from mStills and mMovies or fills them. Movie
 * frames and cache news both end in markDirty, which finds the places to repaint in mPositions and
 * sets mBusy so that its own change signals are not taken for edits.
 */
#include "chat/ktextdocument.h"

#include "chat/kchatshortcuts.h"
#include "chat/knetworkchat.h"
#include "network/kcurrentnetwork.h"
#include "network/knetworkcache.h"

#include <QBuffer>
#include <QMovie>
#include <QSet>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

namespace {

// The compiled-in picture a name stands for (":/..."), or an empty string.
QString builtInName(const QUrl &url)
{
    // A url qrc:/a/b.png becomes :/a/b.png. Other urls are tested as written, so a file or web
    // address fails the prefix test and gives an empty string.
    QString name =
        url.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0 ? u':' + url.path() : url.toString();
    if (!name.startsWith(QLatin1String(":/")) || name.contains(QLatin1String("..")))
        return QString();
    return name;
}

QImage blankPicture()
{
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    return blank;
}

} // namespace

KTextDocument::KTextDocument(bool detectShortcuts, QObject *parent)
    : QTextDocument(parent)
    , mDetectShortcuts(detectShortcuts)
{
    // Our input's HTML keeps runs of blanks; received HTML brings no style sheet to say so.
    setDefaultStyleSheet(QStringLiteral("p, li { white-space: pre-wrap; }"));
    connect(this, &QTextDocument::contentsChange, this, &KTextDocument::onContentsChange);
    mCache = KCurrentNetwork::cache();
    if (mCache)
        connect(mCache, &KNetworkCache::ressourceModified, this, &KTextDocument::onRessourceModified);
}

KTextDocument::~KTextDocument()
{
    // The movies go first: clearing the document below must find nothing to animate.
    deleteAllMovies();
    mPositions.clear();
}

KNetworkCache *KTextDocument::cache() const
{
    return mCache;
}

void KTextDocument::clear()
{
    // Our records go before the base class empties the text, so the removal it reports finds
    // nothing left to move.
    deleteAllMovies();
    mPositions.clear();
    mStills.clear();
    QTextDocument::clear();
}

QList<int> KTextDocument::positions(const QString &name) const
{
    // QMultiMap gives the values of one key newest first, so the ascending order comes from the
    // sort.
    QList<int> list = mPositions.values(name);
    std::sort(list.begin(), list.end());
    return list;
}

QStringList KTextDocument::pictureNames() const
{
    return mPositions.uniqueKeys();
}

void KTextDocument::deleteMovie(const QString &name)
{
    // Both maps must lose the movie together, or mMovieNames would keep a dangling pointer.
    if (QMovie *movie = mMovies.take(name)) {
        mMovieNames.remove(movie);
        delete movie;
    }
}

void KTextDocument::deleteAllMovies()
{
    qDeleteAll(mMovies);
    mMovies.clear();
    mMovieNames.clear();
}

void KTextDocument::onContentsChange(int position, int removed, int added)
{
    // markDirty reports a change of unchanged text; handling it would alter mPositions while
    // markDirty is walking through it.
    if (mBusy)
        return;
    QSet<QString> dropped;
    if (removed > 0) {
        for (auto it = mPositions.begin(); it != mPositions.end();) {
            if (it.value() >= position) {
                // With position 5 and removed 3, a picture at 6 gives 3, which is below 5, so it
                // stood in the removed range and goes; one at 9 moves to 6.
                const int moved = it.value() - removed;
                if (moved < position) {
                    dropped.insert(it.key());
                    it = mPositions.erase(it);
                    continue;
                }
                it.value() = moved;
            }
            ++it;
        }
    }
    if (added > 0) {
        // Works on the positions already corrected for the removal: with 2 added at 5, the picture
        // now at 6 goes to 8. New pictures are entered afterwards, or they would be shifted too.
        for (auto it = mPositions.begin(); it != mPositions.end(); ++it) {
            if (it.value() >= position)
                it.value() += added;
        }
        // The change may count the closing paragraph, which holds nothing.
        const int end = qMin(position + added, characterCount());
        for (QTextBlock block = findBlock(position); block.isValid() && block.position() < end; block = block.next()) {
            for (QTextBlock::iterator f = block.begin(); !f.atEnd(); ++f) {
                const QTextFragment fragment = f.fragment();
                if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                    continue;
                const int from = qMax(position, fragment.position());
                const int to = qMin(end, fragment.position() + fragment.length());
                if (from >= to)
                    continue;
                const QString name = fragment.charFormat().toImageFormat().name();
                // Equal pictures side by side share one fragment, one character each, so a
                // fragment of length 3 gives three positions.
                for (int q = from; q < to; ++q) {
                    if (!mPositions.contains(name, q))
                        mPositions.insert(name, q);
                }
            }
        }
        // Replacements made by detectShortcuts come back here as changes; mDetecting keeps them
        // from queuing another round.
        if (mDetectShortcuts && !mDetecting) {
            // After the edit that is running now.
            QMetaObject::invokeMethod(
                this, [this, position, added] { detectShortcuts(position, added); }, Qt::QueuedConnection);
        }
    }
    // An animation stops when its last copy goes (a copy moved by this change stays).
    for (const QString &name : std::as_const(dropped)) {
        if (!mPositions.contains(name)) {
            deleteMovie(name);
            mStills.remove(name);
        }
    }
    if (isEmpty()) {
        deleteAllMovies();
        mPositions.clear();
        mStills.clear();
    }
}

void KTextDocument::detectShortcuts(int position, int added)
{
    if (mDetecting)
        return;
    // This runs from the event loop, when the network may already be gone; the text then stays as
    // typed.
    KNetworkChat *chat = KCurrentNetwork::chat();
    KChatShortcuts *shortcuts = chat ? chat->shortcuts() : nullptr;
    if (!shortcuts)
        return;
    mDetecting = true;
    shortcuts->replaceSequencesByPictures(this, position, added);
    mDetecting = false;
}

void KTextDocument::updateMovie()
{
    auto *movie = qobject_cast<QMovie *>(sender());
    const auto found = mMovieNames.constFind(movie);
    if (found != mMovieNames.constEnd())
        markDirty(found.value());
}

void KTextDocument::onRessourceModified(const QString &name)
{
    // The cache tells of every name it stores: only those shown here matter.
    if (!mPositions.contains(name) && !mMovies.contains(name))
        return;
    // The decoded forms go first, or loadResource would answer from them and not read the new
    // bytes.
    deleteMovie(name);
    mStills.remove(name);
    loadResource(ImageResource, QUrl(name));
    markDirty(name);
}

void KTextDocument::markDirty(const QString &name)
{
    mBusy = true;
    // Entries of one name lie side by side in the map, so the walk ends at the first other key.
    for (auto it = mPositions.constFind(name); it != mPositions.constEnd() && it.key() == name; ++it)
        markContentsDirty(it.value(), 1);
    mBusy = false;
}

bool KTextDocument::isAllowedResource(const QUrl &url)
{
    return !builtInName(url).isEmpty() || KNetworkCache::isValidName(url.toString());
}

QVariant KTextDocument::loadResource(int type, const QUrl &url)
{
    return allowedResource(type, url);
}

QVariant KTextDocument::allowedResource(int type, const QUrl &url)
{
    // Every name here comes from what someone wrote: nothing is read but the program's own
    // pictures and the image cache's.
    if (type != ImageResource)
        return QVariant();
    const QString name = url.toString();
    const auto still = mStills.constFind(name);
    if (still != mStills.constEnd())
        return still.value();
    const QString builtIn = builtInName(url);
    if (!builtIn.isEmpty()) {
        const QImage image(builtIn);
        if (image.isNull())
            return blankPicture();
        mStills.insert(name, image);
        return image;
    }
    if (!KNetworkCache::isValidName(name))
        return blankPicture();
    // A running animation answers with its current frame, so the repaint asked for by updateMovie
    // shows the new one.
    if (QMovie *movie = mMovies.value(name))
        return movie->currentImage();
    // Names come from what others write: the cache reads and asks only names of its own form.
    const QByteArray bytes = mCache ? mCache->ressource(name) : QByteArray();
    if (!bytes.isEmpty()) {
        if (KNetworkCache::isAnimation(name)) {
            auto *movie = new QMovie(this);
            // The movie owns the buffer because it goes on reading frames from it while it runs.
            auto *buffer = new QBuffer(movie);
            buffer->setData(bytes);
            buffer->open(QIODevice::ReadOnly);
            movie->setDevice(buffer);
            connect(movie, &QMovie::frameChanged, this, &KTextDocument::updateMovie);
            // Registered before start(), which can report a first frame at once: updateMovie must
            // find the name.
            mMovies.insert(name, movie);
            mMovieNames.insert(movie, name);
            movie->start();
            const QImage frame = movie->currentImage();
            if (!frame.isNull())
                return frame;
        } else {
            const QImage image = QImage::fromData(bytes);
            if (!image.isNull()) {
                mStills.insert(name, image);
                return image;
            }
        }
    }
    // Not here yet: a grey pixel until the cache tells that it came.
    QImage grey(1, 1, QImage::Format_RGB32);
    // This pixel is not kept in mStills, so a later request asks the cache again.
    grey.fill(Qt::gray);
    return grey;
}
