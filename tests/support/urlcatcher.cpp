#include "urlcatcher.h"

#include <QDesktopServices>

UrlCatcher::UrlCatcher(const QStringList &schemes)
    : mSchemes(schemes)
{
    for (const QString &scheme : mSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlCatcher::~UrlCatcher()
{
    for (const QString &scheme : std::as_const(mSchemes))
        QDesktopServices::unsetUrlHandler(scheme);
}
