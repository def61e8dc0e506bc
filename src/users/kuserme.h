#pragma once
#include "users/kusermore.h"

#include <functional>

class KCnxMsgOut;
class KUserAccepted;
struct TContactGreeting;

// The signed-in user, made by the user list from the element "me".
class KUserMe : public KUserMore
{
    Q_OBJECT
public:
    static KUserMe *create(KNetwork *network, int id);
    // The signed-in user of the application's network; null while signed out.
    static KUserMe *me();

    QIcon icon() const override;
    QString subTitle() const override;
    QList<qint32> actions() const override;
    bool execAction(int id, QWidget *view) override;
    void updateFromXml(const QDomElement &element) override;
    // My version is the program's own.
    void setVersion(const QString &) override { }

    // A change of my own status, by hand or by idleness, goes to every connected contact.
    void setStatus(int status) override;
    void setStatusText(const QString &text) override;
    void setBlogVersion(int version) override;
    // The status chosen in the status menu: kept for the next sign-in, and an Away
    // chosen so is not ended by activity.
    void setStatusByUser(int status);
    bool isStatusByHand() const { return mByHand; }
    // ContactRefreshRequest to every connected contact.
    void sendRefreshRequest();

    // Key of my status in the signed-in user's settings.
    static constexpr const char *StatusKey = "Status";

    // The greeting to a contact whose connection I opened, and the answer to a
    // contact's greeting, each in the layout the contact's version asks for.
    void sendHello(KUserAccepted *contact);
    void sendProfile(KUserAccepted *contact);

    // Version text of this program.
    static QString programVersion() { return QStringLiteral("3.01.006"); }

signals:
    void profileChanged();

public slots:
    // The application's idle detection: false after the user has been idle, true when
    // the user is back.
    void onRealStatusChanged(bool active);
    void onGenderChanged();
    void onAvatarVersionChanged();

private:
    KUserMe(KNetwork *network, int id);
    TContactGreeting greeting() const;
    // Writes one message for each connected contact (only to those of version 3 or
    // later when version3Only) and sends it on the contact's normal queue.
    void sendToContacts(bool version3Only, const std::function<void(KCnxMsgOut &)> &write);

    bool mByHand = false;
};
