#pragma once
#include <QByteArray>
#include <QString>

// The stand-in website: small pages of its own at GET /software-website/<file>.php, so a
// client pointed at the stand-in (setting "Network/Website") shows its news, banner and
// community logos without leaving the computer. The banner and the logos are pictures
// (PNG); every value from the query that a page shows is escaped.
class SrvWebsite
{
public:
    // The page for a request path ("/software-website/news.php?..."), with its content
    // type; empty when the path names no page.
    static QByteArray page(const QByteArray &path, QByteArray *contentType = nullptr);

    static constexpr const char *htmlType = "text/html; charset=UTF-8";
    static constexpr const char *pictureType = "image/png";

    static constexpr const char *prefix = "/software-website/";
    static constexpr int maxValueLength = 64;
};
