#pragma once
#include <QByteArray>
#include <QString>

// The block cipher of peer frames: 64-bit blocks, each enciphered on its own.
class KBlowFish
{
public:
    KBlowFish();
    virtual ~KBlowFish();

    // An empty key leaves the cipher off.
    void setKey(const QString &key);
    bool isOn() const { return !mKey.isEmpty(); }

    // Whole blocks only; callers pad to a multiple of 8 first.
    void encrypt(QByteArray &data) const;
    // The same, on size bytes in place: whole blocks, the rest left alone.
    void encrypt(char *data, qsizetype size) const;
    // The whole blocks of size bytes from data into out (which may be the same place);
    // the rest of out is left alone.
    void encrypt(const char *data, char *out, qsizetype size) const;
    // Anything but whole blocks under a key comes back as it went in.
    QByteArray decrypt(const QByteArray &data) const;
    // The same, in the caller's buffer.
    void decryptInPlace(QByteArray &data) const;
    // The same, from data into out (size bytes each, which may be the same place).
    void decrypt(const char *data, char *out, qsizetype size) const;

    void encryptBlock(quint32 &left, quint32 &right) const;
    void decryptBlock(quint32 &left, quint32 &right) const;

    // The tables every key schedule starts from.
    static const quint32 (&initialP())[18];
    static const quint32 (&initialS())[4][256];

private:
    quint32 f(quint32 x) const;

    QString mKey;
    quint32 P[18];
    quint32 S[4][256];
};
