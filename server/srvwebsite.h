#pragma once
#include <QByteArray>
#include <QString>

// The stand-in website: small pages of its own at GET /software-website/<file>.php, so a
// client pointed at the stand-in (setting "Network/Website") shows its news, banner and
// community logos without leaving the computer. Every value from the query is escaped.
class SrvWebsite
{
public:
    // The HTML page for a request path ("/software-website/news.php?..."); empty when
    // the path names no page.
    static QByteArray page(const QByteArray &path);

    static constexpr const char *prefix = "/software-website/";
    static constexpr int maxValueLength = 64;
};
