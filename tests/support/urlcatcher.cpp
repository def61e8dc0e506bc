/*
 * Appends each address KLinkOpener announces to urls if its scheme is listed, or if no schemes
 * were given.
 */
#include "urlcatcher.h"

#include "core/klinkopener.h"

UrlCatcher::UrlCatcher()
    : UrlCatcher(QStringList())
{ }

UrlCatcher::UrlCatcher(const QStringList &schemes)
    : mSchemes(schemes)
{
    connect(KLinkOpener::instance(), &KLinkOpener::opening, this, &UrlCatcher::open);
}

void UrlCatcher::open(const QUrl &url)
{
    // QUrl gives schemes in lower case, so the listed ones must be lower case too.
    if (mSchemes.isEmpty() || mSchemes.contains(url.scheme()))
        urls.append(url);
}
