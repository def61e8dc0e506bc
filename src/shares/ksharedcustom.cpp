#include "shares/ksharedcustom.h"

#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"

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
