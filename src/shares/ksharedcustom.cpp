#include "shares/ksharedcustom.h"

#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/ksharedfolderme.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

KSharedCustom::KSharedCustom(KSharedItem *item)
    : mItem(item)
{ }

bool KSharedCustom::readFromMessage(KCnxMsgIn *message)
{
    qint32 rating = 0;
    QString tags;
    QString comments;
    *message >> rating >> tags >> comments;
    if (message->isBad())
        return false;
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
    if (!text.contains(QLatin1String("<custom")))
        text = declaration + QLatin1String("<custom>") + text + QLatin1String("</custom>");
    else if (!text.startsWith(QLatin1String("<?xml")))
        text.prepend(declaration);
    QDomDocument doc;
    if (!doc.setContent(text))
        return;
    readElement(doc.documentElement());
}

void KSharedCustom::readElement(const QDomElement &element)
{
    const QDomElement id = element.firstChildElement(QStringLiteral("id"));
    if (!id.isNull())
        mNumber = id.text().toInt();
    const QDomElement rating = element.firstChildElement(QStringLiteral("rating"));
    if (!rating.isNull())
        mRating = qBound(0, rating.text().toInt(), 5);
    const QDomElement tags = element.firstChildElement(QStringLiteral("tags"));
    if (!tags.isNull())
        mTags = tags.text().simplified().toLower();
    const QDomElement comments = element.firstChildElement(QStringLiteral("comments"));
    if (!comments.isNull())
        mComments = stripParagraph(comments.text());
    const QDomElement thumbnail = element.firstChildElement(QStringLiteral("thumbnail"));
    if (!thumbnail.isNull()) {
        const QString path = thumbnail.text();
        if (path.isEmpty() && !mThumbnail.isEmpty()) {
            // Only a picture of ours goes: a path from a file names no other file to delete.
            const QString folder = thumbnailsPath();
            if (!folder.isEmpty() && QFileInfo(mThumbnail).absolutePath() == QDir::cleanPath(folder))
                QFile::remove(mThumbnail);
        }
        mThumbnail = path;
    }
}

QString KSharedCustom::thumbnailsPath()
{
    const QString definitions = KSharedFolderMe::definitionsPath();
    return definitions.isEmpty() ? QString() : definitions + QDir::separator() + QStringLiteral("thumbnails");
}
