#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// The form parameters of one command request, in their order on the wire.
class SrvParams
{
public:
    // Decodes an application/x-www-form-urlencoded body; false when it is malformed
    // (a bad escape, a piece without "=", text that is not UTF-8, too many pieces).
    bool parse(const QByteArray &body);

    bool has(const QString &key) const;
    QString value(const QString &key) const;
    // key[0], key[1], ... until the first index that is missing.
    QStringList list(const QString &key) const;
    // key[entry] for every entry.
    QMap<QString, QString> map(const QString &key) const;
    const QList<QPair<QString, QString>> &all() const { return mParams; }

    static constexpr int maxParams = 4096;

private:
    QList<QPair<QString, QString>> mParams;
};

// One HTTP request as the server reads it.
struct SrvRequest
{
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress peer;
};
