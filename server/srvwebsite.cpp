#include "srvwebsite.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>

namespace {

QString escaped(const QString &text)
{
    return text.left(SrvWebsite::maxValueLength).toHtmlEscaped();
}

QByteArray document(const QString &style, const QString &body)
{
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>") + style
            + QStringLiteral("</style></head><body>") + body + QStringLiteral("</body></html>"))
        .toUtf8();
}

QByteArray newsPage(const QUrlQuery &query)
{
    const QString user = query.queryItemValue(QStringLiteral("param_user_name"), QUrl::FullyDecoded);
    const QString greeting =
        user.isEmpty() ? QStringLiteral("Welcome to TessaLoom") : QStringLiteral("Welcome back, ") + escaped(user);
    return document(
        QStringLiteral("body{font-family:sans-serif;font-size:13px;margin:12px;color:#333}"
                       "h1{font-size:18px;color:#f48120}h2{font-size:14px;margin-bottom:2px}"
                       "a{color:#f48120}p.date{color:#888;margin-top:0}"),
        QStringLiteral("<h1 id=\"greeting\">") + greeting + QStringLiteral("</h1>")
            + QStringLiteral("<h2>Share folders with the people you know</h2><p class=\"date\">Local stand-in</p>"
                             "<p>Right-click a folder in the Folders tab to share it with a contact or a group."
                             " Your contacts browse it directly from your computer.</p>"
                             "<h2>Need help?</h2><p>Read the <a id=\"help\" href=\"website://help_contact\">help "
                             "pages</a> or write to <a href=\"mailto:support@tessaloom.example\">support</a>.</p>"));
}

QByteArray advertisingPage()
{
    return document(QStringLiteral("body{margin:0;font-family:sans-serif;font-size:12px}"
                                   "a{display:block;width:232px;height:58px;border:1px solid #fbd387;"
                                   "background:#fdf6bb;color:#333;text-decoration:none;text-align:center;"
                                   "line-height:58px}"),
                    QStringLiteral("<a id=\"banner\" href=\"website://invite_home\">Invite your friends</a>"));
}

QByteArray logoPage(const QUrlQuery &query)
{
    const QString community = query.queryItemValue(QStringLiteral("param_target_community"), QUrl::FullyDecoded)
                                  .left(SrvWebsite::maxValueLength);
    if (community.isEmpty())
        return document(QStringLiteral("body{margin:0}"), QString());
    const bool active = query.queryItemValue(QStringLiteral("param_target_state")) == QLatin1String("1");
    // A colour of its own per community, the same on every run.
    const QByteArray hash = QCryptographicHash::hash(community.toUtf8(), QCryptographicHash::Sha1);
    QString colour = QStringLiteral("#a0a0a0");
    if (active) {
        colour = QStringLiteral("#");
        for (int i = 0; i < 3; ++i)
            colour += QString::number(0x40 + quint8(hash.at(i)) % 0x80, 16);
    }
    return document(QStringLiteral("body{margin:0;overflow:hidden}"
                                   "div{display:inline-block;padding:8px 14px;font:bold 16px sans-serif;"
                                   "color:white;border-bottom-left-radius:8px;background:")
                        + colour + u'}',
                    QStringLiteral("<div id=\"logo\">") + escaped(community) + QStringLiteral("</div>"));
}

QByteArray otherPage(const QUrlQuery &query)
{
    const QString key = query.queryItemValue(QStringLiteral("param_page"), QUrl::FullyDecoded);
    return document(QStringLiteral("body{font-family:sans-serif;font-size:13px;margin:12px}"),
                    QStringLiteral("<p>The page <b id=\"key\">") + escaped(key)
                        + QStringLiteral("</b> is not part of the stand-in website.</p>"));
}

} // namespace

QByteArray SrvWebsite::page(const QByteArray &path)
{
    const QByteArray start(prefix);
    if (!path.startsWith(start))
        return QByteArray();
    const qsizetype mark = path.indexOf('?');
    const QByteArray file = path.mid(start.size(), mark < 0 ? -1 : mark - start.size());
    // The client appends its values unencoded: read them leniently.
    const QUrlQuery query(mark < 0 ? QString() : QString::fromUtf8(path.mid(mark + 1)));
    if (file == "news.php")
        return newsPage(query);
    if (file == "advertising.php")
        return advertisingPage();
    if (file == "logo.php")
        return logoPage(query);
    if (file == "redirect.php" || file == "playtraffic.php")
        return otherPage(query);
    return QByteArray();
}
