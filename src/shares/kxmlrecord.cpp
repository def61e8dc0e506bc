/*
 * Builds an XML document in memory: the constructor lays down the declaration and the root, and
 * add() then hangs children on that root.
 */
#include "shares/kxmlrecord.h"

KXmlRecord::KXmlRecord(const QString &rootTag)
{
    mDocument.appendChild(mDocument.createProcessingInstruction(QStringLiteral("xml"),
                                                                QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    mRoot = mDocument.createElement(rootTag);
    // mRoot is a handle to the same node, so what add() appends to it shows up in mDocument.
    mDocument.appendChild(mRoot);
}

void KXmlRecord::add(const QString &tag, const QString &value)
{
    QDomElement element = mDocument.createElement(tag);
    element.appendChild(mDocument.createTextNode(value));
    mRoot.appendChild(element);
}

QByteArray KXmlRecord::toByteArray() const
{
    return mDocument.toByteArray(2);
}
