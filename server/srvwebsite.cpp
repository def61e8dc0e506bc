#include "srvwebsite.h"

#include "srvpicture.h"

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

// A banner of 234 x 60 pixels, as the client's box is.
QByteArray advertisingPicture()
{
    const QString text = QStringLiteral("Invite your friends");
    const int scale = 2;
    SrvPicture picture(234, 60, 0xfbd387ff);
    picture.fill(1, 1, 232, 58, 0xfdf6bbff);
    picture.drawText((234 - SrvPicture::textWidth(text, scale)) / 2, (60 - SrvPicture::textHeight(scale)) / 2, text,
                     scale, 0x333333ff);
    return picture.png();
}

QByteArray logoPicture(const QUrlQuery &query)
{
    const QString community = query.queryItemValue(QStringLiteral("param_target_community"), QUrl::FullyDecoded)
                                  .left(SrvWebsite::maxValueLength);
    if (community.isEmpty())
        return SrvPicture(1, 1, 0).png();
    const bool active = query.queryItemValue(QStringLiteral("param_target_state")) == QLatin1String("1");
    // A colour of its own per community, the same on every run; grey when not active.
    const QByteArray hash = QCryptographicHash::hash(community.toUtf8(), QCryptographicHash::Sha1);
    uint32_t colour = 0xa0a0a0ff;
    if (active) {
        colour = 0xff;
        for (int i = 0; i < 3; ++i)
            colour |= uint32_t(0x40 + quint8(hash.at(i)) % 0x80) << (24 - 8 * i);
    }
    const int scale = 2;
    SrvPicture picture(SrvPicture::textWidth(community, scale) + 28, SrvPicture::textHeight(scale) + 16, colour);
    picture.drawText(14, 8, community, scale, 0xffffffff);
    picture.roundBottomLeft(8);
    return picture.png();
}

QByteArray otherPage(const QUrlQuery &query)
{
    const QString key = query.queryItemValue(QStringLiteral("param_page"), QUrl::FullyDecoded);
    return document(QStringLiteral("body{font-family:sans-serif;font-size:13px;margin:12px}"),
                    QStringLiteral("<p>The page <b id=\"key\">") + escaped(key)
                        + QStringLiteral("</b> is not part of the stand-in website.</p>"));
}

} // namespace

QByteArray SrvWebsite::page(const QByteArray &path, QByteArray *contentType)
{
    if (contentType)
        *contentType = htmlType;
    const QByteArray start(prefix);
    if (!path.startsWith(start))
        return QByteArray();
    const qsizetype mark = path.indexOf('?');
    const QByteArray file = path.mid(start.size(), mark < 0 ? -1 : mark - start.size());
    // The client appends its values unencoded: read them leniently.
    const QUrlQuery query(mark < 0 ? QString() : QString::fromUtf8(path.mid(mark + 1)));
    if (file == "news.php")
        return newsPage(query);
    if (file == "advertising.php" || file == "logo.php") {
        if (contentType)
            *contentType = pictureType;
        return file == "logo.php" ? logoPicture(query) : advertisingPicture();
    }
    if (file == "redirect.php" || file == "playtraffic.php")
        return otherPage(query);
    return QByteArray();
}
