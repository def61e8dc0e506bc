/*
 * Keeps a user's presence and the two parts, share root and blog, that a derived kind hands in.
 * The setters of status, status text and blog version compare first and emit modified() only for a
 * real change. Questions about the blog go through KUserParts, because its class is only declared
 * here.
 */
#include "users/kusermore.h"

#include "users/kuseraddress.h"

#include <QCoreApplication>
#include <QDomElement>

KUserMore::KUserMore(KNetwork *network, EUserType type, int id)
    : KUser(network, type, id)
    , mAddress(std::make_unique<KUserAddress>())
{ }

KUserMore::~KUserMore()
{
    // The address goes first here; left to the members' own order, it would go after the blog and
    // the share root.
    mAddress.reset();
    mBlog.reset();
    mShare.reset();
}

void KUserMore::setShare(KUserPart<KUserShare> share)
{
    mShare = std::move(share);
}

void KUserMore::setBlog(KUserPart<KUserBlog> blog)
{
    mBlog = std::move(blog);
}

int KUserMore::blogVersion() const
{
    return mBlog ? KUserParts::blogVersion(mBlog.get()) : 0;
}

bool KUserMore::blogHasNewContent() const
{
    return mBlog && KUserParts::blogHasNewContent(mBlog.get());
}

QString KUserMore::statusName(int status)
{
    switch (status) {
    case StatusAvailable: return QCoreApplication::translate("KUserMore", "Available");
    case StatusBusy: return QCoreApplication::translate("KUserMore", "Busy");
    case StatusAway: return QCoreApplication::translate("KUserMore", "Away");
    default: return QString();
    }
}

void KUserMore::updateFromXml(const QDomElement &element)
{
    KUser::updateFromXml(element);
    const QDomElement text = element.firstChildElement(QStringLiteral("statustext"));
    // An absent element leaves the text as it was, while an empty one clears it.
    if (!text.isNull())
        setStatusText(text.text());
}

void KUserMore::setStatus(int status)
{
    if (status == mStatus)
        return;
    mStatus = status;
    emit modified();
}

void KUserMore::setStatusText(const QString &text)
{
    if (text == mStatusText)
        return;
    mStatusText = text;
    emit modified();
    emit statusTextModified(text);
}

void KUserMore::setBlogVersion(int version)
{
    // Without a blog there is nowhere to keep a version, and blogVersion() goes on answering 0.
    if (!mBlog || version == KUserParts::blogVersion(mBlog.get()))
        return;
    KUserParts::setBlogVersion(mBlog.get(), version);
    emit modified();
}
