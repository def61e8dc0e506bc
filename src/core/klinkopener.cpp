#include "core/klinkopener.h"

#include "core/klog.h"
#include "core/ktranslator.h"

#include <QDesktopServices>

QUrl KLinkOpener::target(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("website"))
        return QUrl(KTranslator::websiteUrl(link.host()));
    // A page from outside may hand out any link: only the web and mail leave the program.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return link;
    return QUrl();
}

bool KLinkOpener::open(const QUrl &link)
{
    const QUrl url = target(link);
    if (!url.isValid() || url.isEmpty()) {
        qCWarning(lcCore) << "link refused, scheme" << link.scheme().left(32);
        return false;
    }
    return QDesktopServices::openUrl(url);
}
