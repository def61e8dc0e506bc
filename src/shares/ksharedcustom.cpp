/*
 * Keeps the rating, tags, comments and thumbnail attached to a shared item. They arrive by network
 * message or as XML, and save() writes them to a numbered record in the customs folder, while
 * pictures go to numbered files in the thumbnails folder. loadAll() reads the records back,
 * matches them to items by path and sets the next free number, so it must run before the first
 * save or a new record could take the number of an existing one. The rest serves the display:
 * values that a selection has in common, and star pictures for the ratings.
 */
#include "shares/ksharedcustom.h"

#include "core/picturefit.h"
#include "core/pngpicture.h"
#include "core/suffixentries.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/ksharedfolderme.h"
#include "shares/kshareditem.h"
#include "shares/kxmlrecord.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSaveFile>

namespace {
// Set by each sign-in's loading, raised by each first save; GUI thread only.
int gNextNumber = 1;

// A record is a few short texts; a larger file is not one of ours.
constexpr qint64 maxCustomFileSize = 1 << 20;
// Side of the square, in pixels, that a prepared thumbnail is fitted to.
constexpr int pictureSide = 256;

// Both lists hold six strips, and the index is the rating from 0 to 5.
struct TStarStrips
{
    QList<QPixmap> large;
    QList<QPixmap> small;
};

// Null until the first strip is asked for. A pointer, not a static object, lets the pixmaps be
// deleted at a chosen moment.
TStarStrips *gStrips = nullptr;

const TStarStrips &starStrips()
{
    if (gStrips)
        return *gStrips;
    gStrips = new TStarStrips;
    // Pixmaps must go while the application still stands.
    qAddPostRoutine([] {
        delete gStrips;
        gStrips = nullptr;
    });
    const QImage on = readPicture(QStringLiteral(":/wrating/staron.png"));
    const QImage off = readPicture(QStringLiteral(":/wrating/staroff.png"));
    const auto reduced = [](const QImage &star) {
        // Dividing by 5.0 keeps the fraction for the rounding: a side of 24 gives 19.2 and so 19.
        const QSize size(qRound(star.width() * 4 / 5.0), qRound(star.height() * 4 / 5.0));
        return star.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    const QImage lit = reduced(on);
    const QImage unlit = reduced(off);
    const int w = lit.width();
    const int h = lit.height();
    for (int r = 0; r <= 5; ++r) {
        // Five stars with four gaps of 2 pixels. For w = 13 the strip is 73 wide: the last star
        // starts at 60 and ends at the edge.
        QImage strip(5 * w + 8, h, QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        QPainter painter(&strip);
        for (int j = 0; j < 5; ++j)
            painter.drawImage((w + 2) * j, 0, j < r ? lit : unlit);
        // Painting must be over before the strip is turned into pixmaps.
        painter.end();
        const QSize smallBox(qRound(strip.width() * 2 / 3.0), qRound(strip.height() * 2 / 3.0));
        gStrips->large.append(QPixmap::fromImage(strip));
        gStrips->small.append(
            QPixmap::fromImage(strip.scaled(smallBox, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    return *gStrips;
}

bool savePng(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    // QSaveFile puts the new file in place only at commit(), so a failure in any of the three
    // steps leaves no half-written picture under this name.
    return file.open(QIODevice::WriteOnly) && image.save(&file, "png") && file.commit();
}
} // namespace

KSharedCustom::KSharedCustom(KSharedItem *item)
    : mItem(item)
{ }

// Returns true only when a value has changed; a damaged message changes nothing. The fields are
// read in the order in which writeToMessage() puts them.
bool KSharedCustom::readFromMessage(KCnxMsgIn *message)
{
    qint32 rating = 0;
    QString tags;
    QString comments;
    *message >> rating >> tags >> comments;
    if (message->isBad())
        return false;
    // Must precede the comparison: mComments holds the stripped text, so comments that arrive
    // wrapped would otherwise count as changed each time.
    comments = stripParagraph(comments);
    if (rating == mRating && tags == mTags && comments == mComments)
        return false;
    mRating = rating;
    mTags = tags;
    mComments = comments;
    return true;
}

void KSharedCustom::writeToMessage(KCnxMsgOut *message) const
{
    *message << qint32(mRating) << mTags << mComments;
}

QString KSharedCustom::stripParagraph(const QString &comments)
{
    if (!comments.startsWith(QLatin1String("<p ")) && !comments.startsWith(QLatin1String("<p>")))
        return comments;
    // Cuts up to the first ">" and from the last "<": '<p class="a">Hello</p>' becomes "Hello".
    // Inner markup stays, so "<p>a</p><p>b</p>" becomes "a</p><p>b".
    QString text = comments.mid(comments.indexOf(u'>') + 1);
    const qsizetype end = text.lastIndexOf(u'<');
    if (end >= 0)
        text.truncate(end);
    return text;
}

void KSharedCustom::readXml(const QString &xml)
{
    static const QLatin1String declaration("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    QString text = xml;
    // XML allows a single root, so loose elements such as "<rating>4</rating>" are wrapped in a
    // custom element first. A whole record merely gets the declaration if it has none.
    if (!text.contains(QLatin1String("<custom")))
        text = declaration + QLatin1String("<custom>") + text + QLatin1String("</custom>");
    else if (!text.startsWith(QLatin1String("<?xml")))
        text.prepend(declaration);
    QDomDocument doc;
    // A text that does not parse leaves the fields as they were.
    if (!doc.setContent(text))
        return;
    readElement(doc.documentElement());
}

// An absent element leaves its field alone, while an empty one clears it. A fragment with a single
// element therefore changes just that value.
void KSharedCustom::readElement(const QDomElement &element)
{
    const QDomElement id = element.firstChildElement(QStringLiteral("id"));
    if (!id.isNull())
        mNumber = id.text().toInt();
    const QDomElement rating = element.firstChildElement(QStringLiteral("rating"));
    // A rating of 7 is taken as 5, and a text that is no number as 0.
    if (!rating.isNull())
        mRating = qBound(0, rating.text().toInt(), 5);
    const QDomElement tags = element.firstChildElement(QStringLiteral("tags"));
    // "  Summer  SEA " becomes "summer sea".
    if (!tags.isNull())
        mTags = tags.text().simplified().toLower();
    const QDomElement comments = element.firstChildElement(QStringLiteral("comments"));
    if (!comments.isNull())
        mComments = stripParagraph(comments.text());
    const QDomElement thumbnail = element.firstChildElement(QStringLiteral("thumbnail"));
    if (!thumbnail.isNull()) {
        const QString path = thumbnail.text();
        // Only a picture of ours goes: a path from a file names no other file to delete.
        if (path.isEmpty() && !mThumbnail.isEmpty() && isOwnPicture(mThumbnail))
            QFile::remove(mThumbnail);
        mThumbnail = path;
    }
}

// Empty when there is no definitions folder. Callers must test for that before they build a file
// path from it.
QString KSharedCustom::thumbnailsPath()
{
    const QString definitions = KSharedFolderMe::definitionsPath();
    return definitions.isEmpty() ? QString() : definitions + QDir::separator() + QStringLiteral("thumbnails");
}

QString KSharedCustom::customsPath()
{
    const QString definitions = KSharedFolderMe::definitionsPath();
    return definitions.isEmpty() ? QString() : definitions + QDir::separator() + QStringLiteral("customs");
}

QString KSharedCustom::fragment(const QString &tag, const QString &value)
{
    // Both values go into one arg() call, which replaces in a single pass: a "%1" inside the value
    // stays as it is. Escaping keeps "a&b" readable for the parser that readXml() uses.
    return QStringLiteral("<%1>%2</%1>").arg(tag, value.toHtmlEscaped());
}

// Tells the number without taking it; only a first save uses it up.
int KSharedCustom::nextNumber()
{
    return gNextNumber;
}

void KSharedCustom::save()
{
    const QString folder = customsPath();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    KXmlRecord record(QStringLiteral("custom"));
    // The path is what loadAll() later finds the item by.
    record.add(QStringLiteral("path"), mItem ? mItem->filePath() : QString());
    record.add(QStringLiteral("rating"), QString::number(mRating));
    record.add(QStringLiteral("tags"), mTags);
    record.add(QStringLiteral("comments"), mComments);
    record.add(QStringLiteral("thumbnail"), mThumbnail);
    // 0 means that no record exists yet. The number is kept from then on, so later saves replace
    // the same file.
    if (mNumber == 0)
        mNumber = gNextNumber++;
    QSaveFile file(folder + QDir::separator() + QString::number(mNumber) + QStringLiteral(".xml"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(record.toByteArray());
    file.commit();
}

void KSharedCustom::loadAll()
{
    // Numbering starts afresh from the records found in this folder, whatever an earlier sign-in
    // had reached.
    gNextNumber = 1;
    const QString folder = customsPath();
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    // The file system's own order settles ties between records of equal times.
    const QStringList names = entriesEndingWith(dir, u".xml", QDir::Files, QDir::Unsorted);
    struct TChosen
    {
        int number;
        QDateTime modified;
        QString fileName;
    };
    QHash<QString, TChosen> chosen;
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        const QDateTime modified = QFileInfo(file).lastModified();
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QDomDocument doc;
        // For a file that is too large the document stays empty, and its content is not read.
        if (file.size() <= maxCustomFileSize)
            doc.setContent(file.read(maxCustomFileSize));
        file.close();
        // "12.xml" gives 12; a name that is no number gives 0.
        const int number = QFileInfo(name).completeBaseName().toInt();
        QDomElement root = doc.documentElement();
        if (!root.isNull()) {
            // save() does not write the number into the record, so it is added here from the file
            // name, as the id that readElement() looks for.
            QDomElement id = doc.createElement(QStringLiteral("id"));
            id.appendChild(doc.createTextNode(QString::number(number)));
            root.appendChild(id);
        }
        // With records 3 and 7 the next number is 8. This comes before the choice between
        // duplicates, so the number of a record deleted below counts too.
        if (number + 1 > gNextNumber)
            gNextNumber = number + 1;
        const QString path = root.firstChildElement(QStringLiteral("path")).text();
        auto found = chosen.find(path);
        if (found != chosen.end()) {
            // One record per path survives, the newest: if 3.xml is from 10:00 and 5.xml from
            // 11:00, 3.xml is deleted. At equal times the one met first stays.
            if (modified <= found->modified) {
                QFile::remove(dir.filePath(name));
                continue;
            }
            QFile::remove(dir.filePath(found->fileName));
            *found = TChosen{number, modified, name};
        } else {
            chosen.insert(path, TChosen{number, modified, name});
        }
        // A record whose item is not found stays on disk and still counts for the numbering.
        if (KSharedItem *item = KSharedItem::findByPath(path))
            item->setCustomXml(doc.toString(1));
    }
}

QImage KSharedCustom::prepareThumbnailImage(const QImage &picture, bool folder)
{
    // Cursors need a GUI application, and the cast gives null under a plain QCoreApplication.
    // Override cursors are stacked, so a return added between here and the restore would leave the
    // wait cursor on.
    const bool showWait = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (showWait)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QImage prepared = picture;
    if (folder)
        prepared = fitImage(picture, QSize(pictureSide, pictureSide), 0);
    else if (picture.width() > pictureSide || picture.height() > pictureSide)
        prepared = picture.scaled(pictureSide, pictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (showWait)
        QGuiApplication::restoreOverrideCursor();
    return prepared;
}

QString KSharedCustom::createThumbnailFile(const QImage &picture, bool folder)
{
    const QString path = thumbnailsPath();
    if (path.isEmpty() || !QDir().mkpath(path))
        return QString();
    const QDir dir(path);
    // The new file is numbered after the largest one present, and gaps are not filled: with 1.png
    // and 4.png it becomes 5.png.
    int largest = 0;
    const QStringList names = entriesEndingWith(dir, u".png", QDir::Files);
    for (const QString &name : names)
        largest = qMax(largest, QFileInfo(name).completeBaseName().toInt());
    const QString file = dir.absoluteFilePath(QString::number(largest + 1) + QStringLiteral(".png"));
    return savePng(prepareThumbnailImage(picture, folder), file) ? file : QString();
}

// Returns the path of the file written, or an empty text on failure. It does not set mThumbnail,
// so storing the result is up to the caller.
QString KSharedCustom::replaceThumbnail(const QImage &picture)
{
    const bool folder = mItem && mItem->isFolderOrDirectory();
    // A path that is not one of our pictures (a record edited by hand) is never written:
    // the picture takes a new file instead.
    if (!hasThumbnail() || !isOwnPicture(mThumbnail))
        return createThumbnailFile(picture, folder);
    QDir().mkpath(thumbnailsPath());
    QFile::remove(mThumbnail);
    return savePng(prepareThumbnailImage(picture, folder), mThumbnail) ? mThumbnail : QString();
}

bool KSharedCustom::isOwnPicture(const QString &path)
{
    const QString folder = thumbnailsPath();
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString own = QFileInfo(folder).canonicalFilePath();
    // The folder the file's name leads to once every link on the way is resolved.
    const QString where = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    // A folder that does not exist resolves to an empty path, and without the first test two
    // missing folders would count as equal. The picture itself need not exist, since only its
    // folder is resolved.
    return !own.isEmpty() && where == own;
}

// Ratings 4 and 4 give 4, but 4 and 3 give 0, as does an item without custom data. The start value
// -1 marks that nothing has been compared yet.
int KSharedCustom::commonRating(const QList<KSharedItem *> &items)
{
    if (items.isEmpty())
        return 0;
    int rating = -1;
    for (const KSharedItem *item : items) {
        const KSharedCustom *custom = item ? item->custom() : nullptr;
        if (!custom)
            return 0;
        if (rating >= 0 && custom->rating() != rating)
            return 0;
        rating = custom->rating();
    }
    return rating;
}

namespace {
// Gives the text on which the items agree, with the getter passed in as field, or an empty one if
// any of them differs or has no custom data.
QString commonText(const QList<KSharedItem *> &items, QString (KSharedCustom::*field)() const)
{
    QString text;
    bool first = true;
    for (const KSharedItem *item : items) {
        const KSharedCustom *custom = item ? item->custom() : nullptr;
        if (!custom)
            return QString();
        const QString value = (custom->*field)();
        // An empty text is a value like any other, so "first" is needed to tell it from the start:
        // "" followed by "sea" is a difference.
        if (!first && value != text)
            return QString();
        text = value;
        first = false;
    }
    return text;
}
} // namespace

QString KSharedCustom::commonTags(const QList<KSharedItem *> &items)
{
    return commonText(items, &KSharedCustom::tags);
}

QString KSharedCustom::commonComments(const QList<KSharedItem *> &items)
{
    return commonText(items, &KSharedCustom::comments);
}

QPixmap KSharedCustom::ratingPixmap(int rating)
{
    // Bounding keeps the index within the six strips: a rating of 9 shows five stars.
    return starStrips().large.at(qBound(0, rating, 5));
}

QPixmap KSharedCustom::smallRatingPixmap(int rating)
{
    return starStrips().small.at(qBound(0, rating, 5));
}
