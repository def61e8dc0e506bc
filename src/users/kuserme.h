#pragma once
#include "users/kusermore.h"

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

    // Version text of this program.
    static QString programVersion() { return QStringLiteral("3.01.006"); }

private:
    KUserMe(KNetwork *network, int id);
};
