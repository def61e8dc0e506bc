#pragma once
#include "users/kusermore.h"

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
    void updateFromXml(const QDomElement &element) override;
    // My version is the program's own.
    void setVersion(const QString &) override {}

    // The greeting to a contact whose connection I opened, and the answer to a
    // contact's greeting, each in the layout the contact's version asks for.
    void sendHello(KUserAccepted *contact);
    void sendProfile(KUserAccepted *contact);

    // Version text of this program.
    static QString programVersion() { return QStringLiteral("3.01.006"); }

private:
    KUserMe(KNetwork *network, int id);
    TContactGreeting greeting() const;
};
