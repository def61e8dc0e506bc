#pragma once
#include <QByteArray>
#include <QString>

class SrvParams;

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

    // The sign-up page, the website page of the key "create_user": its form is posted back
    // to the same address and makes the account through "CreateUser".
    static bool isSignUp(const QByteArray &path);
    // The fields of a posted form read into the parameters of "CreateUser"; else the
    // page's own refusal ("PASSWORDS_DIFFER", "BAD_FORM"), and nothing is to be made.
    static QString signUpParams(const QByteArray &body, SrvParams *createUser);
    // The page after an answer: the account made ("OK"), or the form again, filled in but
    // for the passwords, with the reason in words. An empty status: the blank form.
    static QByteArray signUpPage(const QString &status, const SrvParams &createUser);
    // The longest form body taken.
    static constexpr int maxFormBytes = 4096;
};
