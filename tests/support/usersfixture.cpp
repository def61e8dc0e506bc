/*
 * Signs a network in from XML the test writes, keeping every parsed document for the fixture's
 * lifetime.
 */
#include "usersfixture.h"

#include "network/knetwork.h"

UsersFixture::UsersFixture(const QString &meXml, const QString &groupsXml, const QString &sid)
    : mNetwork(std::make_unique<KNetwork>())
{
    // One arg() call fills all marks at once, so a % in the XML is left alone. Only sid is plain
    // text and needs escaping.
    mNetwork->applyOpenAnswer(
        element(QStringLiteral("<answer><meid>1</meid><sid>%3</sid>%1<groups>%2</groups></answer>")
                    .arg(meXml, groupsXml, sid.toHtmlEscaped())));
}

// Defined here, where KNetwork is complete, as unique_ptr needs to delete it.
UsersFixture::~UsersFixture() = default;

QDomElement UsersFixture::element(const QString &xml)
{
    QDomDocument doc;
    doc.setContent(xml);
    mDocs.append(doc);
    return doc.documentElement();
}
