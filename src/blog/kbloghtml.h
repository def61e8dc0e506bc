#pragma once
#include "blog/kuserblog.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <functional>

// The document the blog view shows, built from the blog alone: no web engine is needed
// to make it or to test it. Nothing a contact wrote acts in it: titles and names are
// escaped, ticket and comment texts keep only what the editors produce (safeRichText),
// and the command links it writes carry a token drawn for each rendering, which the view
// checks before it acts.
class KBlogHtml
{
    Q_DECLARE_TR_FUNCTIONS(KBlogHtml)
public:
    struct TContext
    {
        // The blog is the signed-in user's own.
        bool mine = false;
        // A contact's blog: he is connected, with a client of version 3 or later.
        bool connected = true;
        bool version3 = true;
        // Written into every command link of this rendering.
        QString token;
        // The style sheet, as a file URL.
        QUrl styleSheet;
        // The host the comment authors' pictures come from (scheme, host and port).
        QUrl avatarServer;
        QString version;
        // A known group's title, or a null string.
        std::function<QString(qint32)> groupTitle;
        // A known user's current title, or a null string.
        std::function<QString(qint32)> userTitle;
    };

    // The context of a blog on the signed-in network, with a new token.
    static TContext contextFor(const KUserBlog *blog);

    // The whole document. *shownTicket is the ticket shown alone (-1 for the list); one
    // that is missing or deleted falls back to the list and *shownTicket becomes -1.
    static QString document(const QList<TBlogTicket> &tickets, qint32 *shownTicket, const TContext &context);
    static QString body(const QList<TBlogTicket> &tickets, qint32 *shownTicket, const TContext &context);
    static QString ticketHtml(const TBlogTicket &ticket, bool alone, const TContext &context);
    static QString commentsHtml(const TBlogTicket &ticket, const TContext &context);
    static QString commentCount(const TBlogTicket &ticket);
    static QString visibilityText(const QString &textTemplate, const QList<qint32> &groups, bool forall,
                                  const TContext &context);
    // A command link of this rendering: "http://internal/<command>?id=<id>&k=<token>".
    static QString commandLink(const QString &command, qint32 id, const TContext &context);
    static QUrl avatarUrl(qint32 authorId, const TContext &context);
    // The picture the style sheet draws for an author whose picture does not load.
    static QUrl defaultAvatar();

    // What rich text from a contact may keep: p, br, span, b, i, u, a with an http, https
    // or mailto address, img of a built-in smiley; a style keeps only colour, weight,
    // style and decoration. Everything else goes, the text of scripts and the like with it.
    static QString safeRichText(const QString &html);
    static QString escaped(const QString &text);
    // A new random token for a rendering's links.
    static QString newToken();

    // The pages the blog view may load besides the document: the style sheet, the
    // built-in smileys, the authors' pictures and the default one.
    static bool mayLoad(const QUrl &url, const TContext &context);

    // The command server's address for the pictures: "Network/CommandServer".
    static QUrl defaultAvatarServer();
    static QString avatarPath() { return QStringLiteral("/commands/cmd_getavatar.php"); }
};
