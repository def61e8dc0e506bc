/*
 * Builds in memory the web pages and pictures that the client asks for. SrvWebsite::page strips
 * the prefix, splits the path at the "?" and picks a builder by file name; HTML builders end in
 * document, picture builders give PNG data. Signing up takes more steps: isSignUp recognises the
 * path, signUpParams turns a posted form into account parameters and a status, and signUpPage
 * shows the outcome. The account itself is not made here, so the caller must do that between the
 * last two and pass on the resulting status.
 */
#include "srvwebsite.h"

#include "srvpicture.h"
#include "srvrequest.h"
#include "srvstore.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The text is cut before it is escaped: the other way round, a cut could fall inside an entity
// such as "&lt;". Double quotes are escaped too, so the result also fits inside a quoted
// attribute.
QString escaped(const QString &text)
{
    return text.left(SrvWebsite::maxValueLength).toHtmlEscaped();
}

// Style and body go in unchanged, so callers must escape any outside text first. Plain joining
// also leaves a "%1" in them alone, which arg would replace.
QByteArray document(const QString &style, const QString &body)
{
    return (QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>") + style
            + QStringLiteral("</style></head><body>") + body + QStringLiteral("</body></html>"))
        .toUtf8();
}

// The client names its language in "param_lg" ("FR", "EN", or nothing): the pages speak
// French to a French client and English to any other.
bool inFrench(const QUrlQuery &query)
{
    return query.queryItemValue(QStringLiteral("param_lg")).compare(QLatin1String("FR"), Qt::CaseInsensitive) == 0;
}

// Greets by name when the client sends one, and with a general welcome when the value is missing
// or empty.
QByteArray newsPage(const QUrlQuery &query)
{
    const bool french = inFrench(query);
    const QString user = query.queryItemValue(QStringLiteral("param_user_name"), QUrl::FullyDecoded);
    QString greeting;
    if (user.isEmpty())
        greeting = french ? QStringLiteral("Bienvenue dans TessaLoom") : QStringLiteral("Welcome to TessaLoom");
    else
        greeting = (french ? QStringLiteral("Bon retour, ") : QStringLiteral("Welcome back, ")) + escaped(user);
    const QString body = french
        ? QStringLiteral("<h2>Partagez des dossiers avec les personnes que vous connaissez</h2>"
                         "<p class=\"date\">Serveur local</p>"
                         "<p>Cliquez avec le bouton droit sur un dossier de l'onglet Dossiers pour le partager avec un "
                         "contact ou une catégorie. Vos contacts le parcourent directement sur votre ordinateur.</p>"
                         "<h2>Besoin d'aide ?</h2><p>Lisez les <a id=\"help\" href=\"website://help_contact\">pages "
                         "d'aide</a> ou écrivez au <a href=\"mailto:support@tessaloom.example\">support</a>.</p>")
        : QStringLiteral("<h2>Share folders with the people you know</h2><p class=\"date\">Local stand-in</p>"
                         "<p>Right-click a folder in the Folders tab to share it with a contact or a group."
                         " Your contacts browse it directly from your computer.</p>"
                         "<h2>Need help?</h2><p>Read the <a id=\"help\" href=\"website://help_contact\">help "
                         "pages</a> or write to <a href=\"mailto:support@tessaloom.example\">support</a>.</p>");
    return document(QStringLiteral("body{font-family:sans-serif;font-size:13px;margin:12px;color:#333}"
                                   "h1{font-size:18px;color:#f48120}h2{font-size:14px;margin-bottom:2px}"
                                   "a{color:#f48120}p.date{color:#888;margin-top:0}"),
                    QStringLiteral("<h1 id=\"greeting\">") + greeting + QStringLiteral("</h1>") + body);
}

// A banner of 234 x 60 pixels, as the client's box is.
QByteArray advertisingPicture(const QUrlQuery &query)
{
    const QString text = inFrench(query) ? QStringLiteral("Invitez vos amis") : QStringLiteral("Invite your friends");
    const int scale = 2;
    SrvPicture picture(234, 60, 0xfbd387ff);
    // Filling 232 x 58 pixels from (1, 1) leaves a frame one pixel wide in the picture's first
    // colour.
    picture.fill(1, 1, 232, 58, 0xfdf6bbff);
    // Half of the space left over goes before the text: a text 200 pixels wide starts at (234 -
    // 200) / 2 = 17.
    picture.drawText((234 - SrvPicture::textWidth(text, scale)) / 2, (60 - SrvPicture::textHeight(scale)) / 2, text,
                     scale, 0x333333ff);
    return picture.png();
}

// Draws the community's name in white on a coloured plate as wide as the text needs. The name is
// cut to maxValueLength first, which also bounds the picture's width.
QByteArray logoPicture(const QUrlQuery &query)
{
    const QString community = query.queryItemValue(QStringLiteral("param_target_community"), QUrl::FullyDecoded)
                                  .left(SrvWebsite::maxValueLength);
    // Without a community the answer is still a valid PNG, of a single pixel, so it fits the
    // picture type that page has already set.
    if (community.isEmpty())
        return SrvPicture(1, 1, 0).png();
    const bool active = query.queryItemValue(QStringLiteral("param_target_state")) == QLatin1String("1");
    // A colour of its own per community, the same on every run; grey when not active.
    const QByteArray hash = QCryptographicHash::hash(community.toUtf8(), QCryptographicHash::Sha1);
    uint32_t colour = 0xa0a0a0ff;
    if (active) {
        colour = 0xff;
        // Colours are 0xRRGGBBAA, and the first three hash bytes fill red, green and blue through
        // shifts of 24, 16 and 8. Each part lies between 0x40 and 0xbf, which keeps the plate
        // darker than its white text. Bytes 00, 85, ff give 40, 45, bf, so the colour is
        // 0x4045bfff. The cast to quint8 matters because a signed char could give a negative
        // remainder.
        for (int i = 0; i < 3; ++i)
            colour |= uint32_t(0x40 + quint8(hash.at(i)) % 0x80) << (24 - 8 * i);
    }
    const int scale = 2;
    // The extra 28 and 16 pixels are margins of 14 at each side and 8 above and below, matching
    // the text's start at (14, 8).
    SrvPicture picture(SrvPicture::textWidth(community, scale) + 28, SrvPicture::textHeight(scale) + 16, colour);
    picture.drawText(14, 8, community, scale, 0xffffffff);
    picture.roundBottomLeft(8);
    return picture.png();
}

// Names the requested page key in the answer. The key comes from the request, so it is escaped
// before it goes into the HTML.
QByteArray otherPage(const QUrlQuery &query)
{
    const QString key = query.queryItemValue(QStringLiteral("param_page"), QUrl::FullyDecoded);
    return document(QStringLiteral("body{font-family:sans-serif;font-size:13px;margin:12px}"),
                    inFrench(query) ? QStringLiteral("<p>La page <b id=\"key\">") + escaped(key)
                            + QStringLiteral("</b> ne fait pas partie du site local.</p>")
                                    : QStringLiteral("<p>The page <b id=\"key\">") + escaped(key)
                            + QStringLiteral("</b> is not part of the stand-in website.</p>"));
}

const char *const kSignUpStyle = "body{font-family:sans-serif;font-size:14px;margin:24px;color:#333;max-width:32em}"
                                 "h1{font-size:20px;color:#f48120}label{font-weight:bold}small{color:#777}"
                                 "input{font-size:14px;padding:3px;width:16em}button{font-size:14px;padding:4px 12px}"
                                 "p.error{color:#b00020;font-weight:bold}p.done{color:#1b7a1b;font-weight:bold}";

// Shown both as the hint under the name field and in the error messages, so form and errors state
// the same rule. It must be changed together with the pattern in SrvStore::isValidNewName.
const char *const kCharacterRule =
    "6 to 16 characters, each a letter from A to Z (either case), a digit, or one of . - * _";

// What an answer of "CreateUser" (or the page's own check) means to the person at the form.
QString signUpReason(const QString &status, const QString &name)
{
    if (status == QLatin1String("INVALID_NAME"))
        return QStringLiteral("The user name must have ") + QLatin1String(kCharacterRule) + u'.';
    if (status == QLatin1String("INVALID_PASSWORD"))
        return QStringLiteral("The password must have ") + QLatin1String(kCharacterRule) + u'.';
    // The number is taken from the constant that isValidEmail tests, so the message follows when
    // the limit changes.
    if (status == QLatin1String("INVALID_EMAIL"))
        return QStringLiteral("The e-mail address must hold an @, have at most %1 characters and no blanks.")
            .arg(SrvStore::maxNewEmailLength);
    // The result goes into the page as HTML, so the typed name must be escaped here; signUpPage
    // doesn't escape it again.
    if (status == QLatin1String("USER_ALREADY_EXISTS"))
        return QStringLiteral("The user name %1 is taken (in some letter case): choose another one.")
            .arg(escaped(name));
    if (status == QLatin1String("PASSWORDS_DIFFER"))
        return QStringLiteral("The two passwords differ: type the same password twice.");
    if (status == QLatin1String("BAD_FORM"))
        return QStringLiteral("The form could not be read: fill it in again.");
    // Any status without a branch above ends here, so a new one needs its own branch to be
    // explained.
    return QStringLiteral("The server could not make the account just now: try again in a moment.");
}

// Makes one labelled input. The id, label, type and hint go in as HTML without escaping, so pass
// only fixed texts; the value alone is escaped. The id doubles as the name under which
// signUpParams reads the field.
QString field(const QString &id, const QString &label, const QString &type, int maxLength, const QString &value,
              const QString &hint)
{
    QString html = QStringLiteral("<p><label for=\"%1\">%2</label><br><input id=\"%1\" name=\"%1\" type=\"%3\" "
                                  "maxlength=\"%4\" required")
                       .arg(id, label, type)
                       .arg(maxLength);
    // The value is joined on after the arg calls, so a "%4" typed by the user stays as typed.
    if (!value.isEmpty())
        html += QStringLiteral(" value=\"") + escaped(value) + u'"';
    html += u'>';
    if (!hint.isEmpty())
        html += QStringLiteral("<br><small>") + hint + QStringLiteral("</small>");
    return html + QStringLiteral("</p>");
}

} // namespace

// True only for redirect.php with a query whose param_page is exactly "create_user". Other
// parameters may stand beside it in any order.
bool SrvWebsite::isSignUp(const QByteArray &path)
{
    const QByteArray start = QByteArray(prefix) + "redirect.php?";
    if (!path.startsWith(start))
        return false;
    const QUrlQuery query(QString::fromUtf8(path.mid(start.size())));
    return query.queryItemValue(QStringLiteral("param_page"), QUrl::FullyDecoded) == QLatin1String("create_user");
}

// Returns an empty text when the form can go on, otherwise the status to show. The rules for name,
// password and address are not tested here, so an empty result doesn't mean that the account will
// be accepted.
QString SrvWebsite::signUpParams(const QByteArray &body, SrvParams *createUser)
{
    SrvParams form;
    // The size is tested first, so a body that is too large is never parsed. In both cases
    // createUser is left untouched.
    if (body.size() > maxFormBytes || !form.parse(body))
        return QStringLiteral("BAD_FORM");
    // Each value is encoded again before it joins the parameter line, so a typed "&" or "=" can't
    // start a parameter of its own: "x&mailing=YES" becomes "x%26mailing%3DYES" and stays one
    // value.
    const auto encoded = [&form](const char *key) {
        return form.value(QLatin1String(key)).toUtf8().toPercentEncoding();
    };
    // The form has no place for the product's news or a community.
    const QByteArray params =
        "u=" + encoded("name") + "&p=" + encoded("password") + "&email=" + encoded("email") + "&mailing=NO&community=";
    // Parsed before the passwords are compared, so that after PASSWORDS_DIFFER signUpPage can
    // still fill in the name and address.
    if (!createUser->parse(params))
        return QStringLiteral("BAD_FORM");
    if (form.value(QStringLiteral("password")) != form.value(QStringLiteral("again")))
        return QStringLiteral("PASSWORDS_DIFFER");
    return QString();
}

// Status "OK" gives a closing page without a form, an empty status the blank form of a first
// visit, and any other the reason above a form refilled with name and address.
QByteArray SrvWebsite::signUpPage(const QString &status, const SrvParams &createUser)
{
    const QString name = createUser.value(QStringLiteral("u"));
    const QString email = createUser.value(QStringLiteral("email"));
    QString body = QStringLiteral("<h1>Create a TessaLoom account</h1>");
    if (status == QLatin1String("OK")) {
        // Both texts go in through one arg call. With two chained calls, a "%2" inside the first
        // text would be replaced by the second.
        body += QStringLiteral("<p id=\"answer\" class=\"done\">The account <b>%1</b> is made. Go back to TessaLoom "
                               "and sign in as %1 with your password.</p>"
                               "<p>This server sends no mail: the address %2 counts as validated.</p>")
                    .arg(escaped(name), escaped(email));
        return document(QLatin1String(kSignUpStyle), body);
    }
    if (status.isEmpty())
        body += QStringLiteral("<p>An account on this server, to sign in with from TessaLoom.</p>");
    else
        body +=
            QStringLiteral("<p id=\"answer\" class=\"error\">") + signUpReason(status, name) + QStringLiteral("</p>");
    // The relative action leads back to a path that isSignUp accepts. Both password fields get an
    // empty value, so a typed password is never sent back in the page.
    body += QStringLiteral("<form method=\"post\" action=\"redirect.php?param_page=create_user\" "
                           "accept-charset=\"UTF-8\">")
        + field(QStringLiteral("name"), QStringLiteral("User name"), QStringLiteral("text"), 16, name,
                QLatin1String(kCharacterRule))
        + field(QStringLiteral("password"), QStringLiteral("Password"), QStringLiteral("password"), 16, QString(),
                QStringLiteral("the same characters, 6 to 16"))
        + field(QStringLiteral("again"), QStringLiteral("Password again"), QStringLiteral("password"), 16, QString(),
                QString())
        + field(QStringLiteral("email"), QStringLiteral("E-mail address"), QStringLiteral("email"),
                SrvStore::maxNewEmailLength, email, QString())
        + QStringLiteral("<p><button type=\"submit\">Create the account</button></p></form>");
    return document(QLatin1String(kSignUpStyle), body);
}

// An empty result means that the path is outside the prefix or names no known page. The content
// type is set to HTML even then, and contentType may be null.
QByteArray SrvWebsite::page(const QByteArray &path, QByteArray *contentType)
{
    if (contentType)
        *contentType = htmlType;
    const QByteArray start(prefix);
    if (!path.startsWith(start))
        return QByteArray();
    const qsizetype mark = path.indexOf('?');
    // Without a "?" the length is -1, which takes all the rest. With the prefix removed,
    // "news.php?param_lg=FR" gives the file "news.php" and the query "param_lg=FR".
    const QByteArray file = path.mid(start.size(), mark < 0 ? -1 : mark - start.size());
    // The client appends its values unencoded: read them leniently.
    const QUrlQuery query(mark < 0 ? QString() : QString::fromUtf8(path.mid(mark + 1)));
    if (file == "news.php")
        return newsPage(query);
    if (file == "advertising.php" || file == "logo.php") {
        if (contentType)
            *contentType = pictureType;
        return file == "logo.php" ? logoPicture(query) : advertisingPicture(query);
    }
    // Must stand before the general redirect.php case below, which would otherwise answer the
    // sign-up path with otherPage. The empty status and parameters give a blank form.
    if (file == "redirect.php" && isSignUp(path))
        return signUpPage(QString(), SrvParams());
    if (file == "redirect.php" || file == "playtraffic.php")
        return otherPage(query);
    return QByteArray();
}
