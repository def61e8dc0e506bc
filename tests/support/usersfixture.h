#pragma once
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

#include <memory>

class KNetwork;

// A signed-in network made from a sign-in answer written by the test, with helpers that
// turn XML text into the server's elements.
class UsersFixture
{
public:
    // meXml: the "me" element; groupsXml: "group" elements for the "groups" element;
    // sid: the session id the answer gives.
    UsersFixture(const QString &meXml, const QString &groupsXml, const QString &sid = QStringLiteral("s"));
    ~UsersFixture();

    KNetwork *network() const { return mNetwork.get(); }

    // The root element of a parsed XML text (kept alive by the fixture).
    QDomElement element(const QString &xml);

private:
    std::unique_ptr<KNetwork> mNetwork;
    QList<QDomDocument> mDocs;
};
