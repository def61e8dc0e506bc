#pragma once
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

// The XML files that my shares keep (folder definitions, custom data): a declaration,
// one root element and text children in the order they are added, written with an
// indent of 2.
class KXmlRecord
{
public:
    explicit KXmlRecord(const QString &rootTag);

    void add(const QString &tag, const QString &value);
    QByteArray toByteArray() const;

private:
    QDomDocument mDocument;
    QDomElement mRoot;
};
