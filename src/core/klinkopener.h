#pragma once
#include <QUrl>

// The one road from the program to the desktop's web browser and mail program: every
// link that a web page hands out goes through here, and tests catch it with
// QDesktopServices::setUrlHandler.
class KLinkOpener
{
public:
    // What a link opens: a "website" link (any case) becomes the website page named by
    // its host; http, https and mailto stay as they are; anything else is refused and
    // gives an empty URL.
    static QUrl target(const QUrl &link);
    // Opens target(link) with the desktop's handler; false when the link was refused.
    static bool open(const QUrl &link);
};
