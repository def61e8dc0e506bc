/*
 * Turns a blog's tickets into one page of XHTML text and decides which addresses that page may
 * use. document wraps body, which picks a notice, a single ticket or the list; ticketHtml and
 * commentsHtml build the blocks. Plain texts pass through escaped and written texts through
 * safeRichText on their way in. The context made by contextFor holds the token, style sheet and
 * picture server, so the page and the later mayLoad checks must use the same one.
 */
#include "blog/kbloghtml.h"

#include "core/khtmlfilter.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "core/userkinds.h"
#include "network/commands/kcommandcall.h"
#include "network/knetwork.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// An address a link may keep: http, https or mailto, never the view's own commands.
QString safeHref(const QString &value)
{
    // Browsers drop blanks and control characters anywhere in an address.
    QString cleaned;
    // The tests below see the address without its blanks, so "java script:x" is judged as
    // "javascript:x" and refused.
    for (const QChar c : value) {
        if (c.unicode() > 0x20 && c.unicode() != 0x7F)
            cleaned += c;
    }
    const QString lower = cleaned.toLower();
    // The prefix must include the two slashes for http and https, so "http:page" is refused.
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://"))
        && !lower.startsWith(QLatin1String("mailto:")))
        return QString();
    // The scheme is tested again on the parsed address, because that is the form returned, not the
    // text that was typed.
    const QUrl url(cleaned, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return QString();
    // This host is the one commandLink writes. A contact's link to it would look like a command of
    // the view, so it is dropped whatever its case.
    if (url.host().compare(QLatin1String("internal"), Qt::CaseInsensitive) == 0)
        return QString();
    return url.toString(QUrl::FullyEncoded);
}

// A built-in smiley, as the engine reads the program's pictures.
QString safeImage(const QString &value)
{
    // The name after the folder has no slash and does not begin with a dot. Dots are allowed
    // further on, hence the separate test for "..". ":/smileys/smile.png" becomes
    // "qrc:/smileys/smile.png".
    static const QRegularExpression smiley(QStringLiteral("^:/smileys/[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}$"));
    if (!smiley.match(value).hasMatch() || value.contains(QLatin1String("..")))
        return QString();
    return QLatin1String("qrc") + value;
}

} // namespace

QString KBlogHtml::safeRichText(const QString &html)
{
    // Built at the first call and shared by later ones, so it must not depend on a blog or a
    // context.
    static const KHtmlFilter::TPolicy policy = [] {
        KHtmlFilter::TPolicy p;
        const QStringList styled = {QStringLiteral("style")};
        for (const char *name : {"p", "br", "span", "b", "i", "u"})
            p.elements.insert(QString::fromLatin1(name), styled);
        p.elements.insert(QStringLiteral("a"), {QStringLiteral("href"), QStringLiteral("title")});
        p.elements.insert(
            QStringLiteral("img"),
            {QStringLiteral("src"), QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("alt")});
        p.styleProperties = {QStringLiteral("color"), QStringLiteral("font-weight"), QStringLiteral("font-style"),
                             QStringLiteral("text-decoration")};
        p.href = safeHref;
        p.image = safeImage;
        return p;
    }();
    return KHtmlFilter::filter(html, policy);
}

// Double quotes are escaped but single quotes are not, so a value put into an attribute must stand
// between double quotes, as it does throughout this page.
QString KBlogHtml::escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Takes 128 bits from the system's generator. Base 36 gives digits and small letters, which can
// stand in a query as they are; each half has at most 13 of them.
QString KBlogHtml::newToken()
{
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    return QString::number(words[0], 36) + QString::number(words[1], 36);
}

QUrl KBlogHtml::defaultAvatarServer()
{
    const QUrl server = KCommandCall::serverUrl();
    QUrl host;
    host.setScheme(server.scheme());
    host.setHost(server.host());
    // An address without an explicit port gives -1 here, which leaves the port unset; mayLoad then
    // compares -1 with -1 and still finds a match.
    host.setPort(server.port());
    return host;
}

// Without a blog or a user, mine is false while connected and version3 keep their defaults of
// true, so body goes on to the tickets and shows no notice about the connection.
KBlogHtml::TContext KBlogHtml::contextFor(const KUserBlog *blog)
{
    TContext context;
    KUser *user = blog ? blog->user() : nullptr;
    context.mine = user && user->isMe();
    if (auto *contact = qobject_cast<KUserAccepted *>(user)) {
        context.connected = contact->isConnected();
        context.version3 = contact->isVersion3OrLater();
    }
    context.token = newToken();
    const KMainServices *app = KMainServices::instance();
    const QString folder = app ? app->kernelDirectory() : QCoreApplication::applicationDirPath();
    context.styleSheet = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("blog/blog.css")));
    context.avatarServer = defaultAvatarServer();
    context.version = QCoreApplication::applicationVersion();
    KNetwork *network = user ? user->network() : nullptr;
    // Both functions hold the bare network pointer and look the names up when the page is built,
    // so the context must not be used after the network is gone.
    context.groupTitle = [network](qint32 id) -> QString {
        KGroup *group = network && network->groups() ? network->groups()->groupById(id) : nullptr;
        return group ? group->title() : QString();
    };
    context.userTitle = [network](qint32 id) -> QString {
        KUser *author = network && network->users() ? network->users()->userById(id) : nullptr;
        return author ? author->title() : QString();
    };
    return context;
}

QString KBlogHtml::commandLink(const QString &command, qint32 id, const TContext &context)
{
    QString link = QLatin1String("http://internal/") + command;
    // The id is left out just for "addticket" with a negative id, which has no ticket to name:
    // that gives "addticket?k=<token>", while "showticket" with 7 gives
    // "showticket?id=7&k=<token>".
    if (id >= 0 || command != QLatin1String("addticket"))
        link += QLatin1String("?id=") + QString::number(id) + QLatin1String("&k=") + context.token;
    else
        link += QLatin1String("?k=") + context.token;
    return link;
}

QUrl KBlogHtml::defaultAvatar()
{
    return QUrl(QStringLiteral("qrc") + defaultUserAvatarFile(GenderUnknown));
}

// Server and path are the ones mayLoad compares, so a change to either must be made in both places
// or the pictures stop loading.
QUrl KBlogHtml::avatarUrl(qint32 authorId, const TContext &context)
{
    QUrl url = context.avatarServer;
    url.setPath(avatarPath());
    url.setQuery(QStringLiteral("ver=%1&accept=IMAGE&id=%2")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(context.version)))
                     .arg(authorId));
    return url;
}

bool KBlogHtml::mayLoad(const QUrl &url, const TContext &context)
{
    if (url == context.styleSheet)
        return true;
    // The path of a qrc address lacks the colon that safeImage expects: "qrc:/smileys/a.png" has
    // the path "/smileys/a.png", tested as ":/smileys/a.png".
    if (url.scheme() == QLatin1String("qrc"))
        return url == defaultAvatar() || !safeImage(u':' + url.path()).isEmpty();
    // The query is not compared, since it differs with each author. With an empty server no
    // author's picture is loaded.
    const QUrl &server = context.avatarServer;
    return !server.isEmpty() && url.scheme() == server.scheme()
        && url.host().compare(server.host(), Qt::CaseInsensitive) == 0 && url.port() == server.port()
        && url.path() == avatarPath();
}

QString KBlogHtml::commentCount(const TBlogTicket &ticket)
{
    int count = 0;
    // Deleted comments stay in the ticket's list, so its size would count too many; each comment
    // adds 1 or 0 here.
    for (const TBlogComment &comment : ticket.comments)
        count += !comment.deleted;
    if (count >= 2)
        return tr("%1 comments").arg(count);
    if (count == 1)
        return tr("1 comment");
    return tr("No comments");
}

// The result goes into the page without further escaping, so group titles are escaped here. A
// ticket for everyone ignores its groups, and a group without a known title is not counted: groups
// 3, 5 and 8 with 5 unknown read as "2 groups".
QString KBlogHtml::visibilityText(const QString &textTemplate, const QList<qint32> &groups, bool forall,
                                  const TContext &context)
{
    if (forall)
        return textTemplate.arg(tr("all"));
    QString text;
    int count = 0;
    for (qint32 id : groups) {
        const QString title = context.groupTitle ? context.groupTitle(id) : QString();
        if (title.isNull())
            continue;
        // Holds the title of the last known group, which is used just when it is the single one.
        text = u'\'' + escaped(title) + u'\'';
        ++count;
    }
    if (count == 0)
        return textTemplate.arg(tr("none"));
    if (count == 1)
        return textTemplate.arg(text);
    return textTemplate.arg(tr("%1 groups").arg(count));
}

QString KBlogHtml::ticketHtml(const TBlogTicket &ticket, bool alone, const TContext &context)
{
    const QString title = ticket.title.isEmpty() ? tr("No title for this ticket") : ticket.title;
    QString heading;
    if (alone) {
        // All values go in through one arg call: with chained calls, a title containing "%2" would
        // be taken for a place marker.
        heading = QStringLiteral("<h2>%1</h2>\n<div class=\"postcomments\">%2</div> \n")
                      .arg(escaped(title), escaped(commentCount(ticket)));
    } else {
        // Escaping turns the "&" between id and token into "&amp;" for the attribute; the browser
        // turns it back before following the link.
        const QString link = escaped(commandLink(QStringLiteral("showticket"), ticket.id, context));
        heading = QStringLiteral("<h2 id=\"post-%1\"><a href=\"%2\">%3</a></h2>\n<div class=\"postcomments\">"
                                 "<a href=\"%2\">%4</a></div>")
                      .arg(QString::number(ticket.id), link, escaped(title), escaped(commentCount(ticket)));
    }
    QString visibility;
    // Just the owner is told for whom a ticket was posted.
    if (context.mine)
        visibility = QLatin1String(", ") + visibilityText(tr("posted for %1"), ticket.groups, ticket.forall, context);
    // The ticket's text is joined on with +, not passed through arg, so a "%1" in it stays as
    // written.
    QString block = QLatin1String("<div class=\"post box\">\n<div class=\"shadow-container\"><div class=\"shadow1\">"
                                  "<div class=\"shadow2\"><div class=\"container\">")
        + heading
        + QStringLiteral("<p class=\"postmetadata\">%1%2</p>\n")
              .arg(escaped(KTranslator::relativeDateTimeText(ticket.creationDate)), visibility)
        + QLatin1String("<div class=\"entry\">\n<p>") + safeRichText(ticket.text) + QLatin1String("</p>\n");
    // Closes the five boxes opened before the heading and the "entry" one; adding a box above
    // means changing this count.
    for (int i = 0; i < 6; ++i)
        block += QLatin1String("</div>\n");
    // Comes after the closing tags, so the comments stand below the ticket's box and not inside
    // it.
    if (alone)
        block += commentsHtml(ticket, context);
    return block;
}

QString KBlogHtml::commentsHtml(const TBlogTicket &ticket, const TContext &context)
{
    //: title of the comments category, like "3 comments to Name-of-the-post"
    const QString heading = tr("%1 to %2").arg(commentCount(ticket), ticket.title);
    // The heading is put together from raw text and escaped once here; escaping the title earlier
    // as well would show "&amp;" to the reader.
    QString html = QStringLiteral("<h3 id=\"comments\">%1</h3>\n<ol class=\"commentlist\">\n").arg(escaped(heading));
    for (const TBlogComment &comment : ticket.comments) {
        if (comment.deleted)
            continue;
        html += QLatin1String("<li class=\"box\">\n<div class=\"shadow-container\"><div class=\"shadow1\">"
                              "<div class=\"shadow2\"><div class=\"container\">");
        html += QStringLiteral("<span class=\"avatar\"><img src=\"%1\" alt=\"c\" width=\"48\" height=\"48\"></span>\n")
                    .arg(escaped(avatarUrl(comment.authorId, context).toString(QUrl::FullyEncoded)));
        if (context.mine) {
            html += QStringLiteral("<span class=\"comment-delete\"><a href=\"%1\">%2</a></span>\n")
                        .arg(escaped(commandLink(QStringLiteral("deletecomment"), comment.id, context)),
                             escaped(tr("Delete comment")));
        }
        // A known user appears under his current title; the name stored with the comment serves
        // when the lookup gives a null string.
        QString author = context.userTitle ? context.userTitle(comment.authorId) : QString();
        if (author.isNull())
            author = comment.authorName;
        html += QStringLiteral("<span class=\"comment-author\">%1</span>\n").arg(escaped(author));
        html += QStringLiteral("<span class=\"commentmetadata\"><small>%1</small></span>\n")
                    .arg(escaped(KTranslator::relativeDateTimeText(comment.creationDate)));
        html += QStringLiteral("<span class=\"commentmet-text\">%1</span>\n").arg(safeRichText(comment.text));
        // Four boxes were opened for this comment; the list item is closed separately.
        for (int i = 0; i < 4; ++i)
            html += QLatin1String("</div>\n");
        html += QLatin1String("</li>\n");
    }
    return html + QLatin1String("</ol>\n");
}

// The notices come before any ticket, so a contact's blog is not shown while he is away even if a
// copy is held. They leave *shownTicket alone, so the ticket chosen before appears again once he
// is back.
QString KBlogHtml::body(const QList<TBlogTicket> &tickets, qint32 *shownTicket, const TContext &context)
{
    const auto centred = [](const QString &text) {
        return QStringLiteral("<center><b>%1</b></center>\n").arg(escaped(text));
    };
    if (!context.mine) {
        if (!context.connected)
            return centred(tr("This user is not connected. So you can not view its blog."));
        if (!context.version3)
            return centred(tr("This user doesn't have the blog functionality on his ${PRODUCTNAME} software "
                              "version."));
    }
    if (*shownTicket != -1) {
        const TBlogTicket *found = nullptr;
        for (const TBlogTicket &ticket : tickets) {
            if (ticket.id == *shownTicket) {
                found = &ticket;
                break;
            }
        }
        // A deleted ticket is still in the list and can be found by its id, so it has to be ruled
        // out here.
        if (found && !found->deleted)
            return ticketHtml(*found, true, context);
        *shownTicket = -1;
    }
    QString html;
    for (const TBlogTicket &ticket : tickets) {
        if (!ticket.deleted)
            html += ticketHtml(ticket, false, context);
    }
    // Each ticket that is not deleted adds text, so an empty string means there is none to show,
    // even if deleted ones are held.
    if (!html.isEmpty())
        return html;
    if (context.mine) {
        return QStringLiteral("<center><b><a href=\"%1\">%2</a></b></center>\n")
            .arg(escaped(commandLink(QStringLiteral("addticket"), -1, context)),
                 escaped(tr("You have no tickets in your blog, click here to create a new ticket.")));
    }
    return centred(tr("This user has created no tickets."));
}

// *shownTicket may change while the page is built, so a caller must read it after this call. The
// style sheet's address is written in encoded form, and mayLoad lets it through by comparing with
// the same context field.
QString KBlogHtml::document(const QList<TBlogTicket> &tickets, qint32 *shownTicket, const TContext &context)
{
    return QLatin1String("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
                         "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
                         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
                         "<title>Document sans nom</title>\n")
        + QStringLiteral("<link href=\"%1\" rel=\"stylesheet\" type=\"text/css\" />\n")
              .arg(escaped(QString::fromUtf8(context.styleSheet.toEncoded())))
        + QLatin1String("</head>\n<body>\n") + body(tickets, shownTicket, context) + QLatin1String("</body></html>\n");
}
