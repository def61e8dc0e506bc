#include "network/wire/kblowfish.h"

#include <QtEndian>

#include <cstring>

#include "network/wire/kblowfishtables.inc"

KBlowFish::KBlowFish()
{
    std::memcpy(P, kInitialP, sizeof P);
    std::memcpy(S, kInitialS, sizeof S);
}

KBlowFish::~KBlowFish() = default;

const quint32 (&KBlowFish::initialP())[18]
{
    return kInitialP;
}

const quint32 (&KBlowFish::initialS())[4][256]
{
    return kInitialS;
}

inline quint32 KBlowFish::f(quint32 x) const
{
    return ((S[1][(x >> 16) & 0xFF] + S[0][x >> 24]) ^ S[3][x & 0xFF]) + S[2][(x >> 8) & 0xFF];
}

void KBlowFish::setKey(const QString &key)
{
    if (key.isEmpty())
        return;
    mKey = key;
    const QByteArray k = key.toLatin1();
    const int n = k.size();
    const auto at = [&k](int i) { return quint32(uchar(k.at(i))); };

    std::memcpy(P, kInitialP, sizeof P);
    std::memcpy(S, kInitialS, sizeof S);
    int j = 0;
    for (int i = 0; i < 18; ++i) {
        const quint32 w = (at(j) << 24) | (at((j + 3) % n) << 16) | (at((j + 1) % n) << 8) | at((j + 2) % n);
        P[i] ^= w;
        j = (j + 4) % n;
    }
    quint32 l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        encryptBlock(l, r);
        P[i] = l;
        P[i + 1] = r;
    }
    for (auto &box : S) {
        for (int e = 0; e < 256; e += 2) {
            encryptBlock(l, r);
            box[e] = l;
            box[e + 1] = r;
        }
    }
}

void KBlowFish::encryptBlock(quint32 &left, quint32 &right) const
{
    quint32 a = right ^ P[17];
    quint32 b = left;
    for (int i = 1; i <= 16; i += 2) {
        b ^= P[i] ^ f(a);
        a ^= P[i + 1] ^ f(b);
    }
    left = a;
    right = b ^ P[0];
}

void KBlowFish::decryptBlock(quint32 &left, quint32 &right) const
{
    quint32 a = right ^ P[0];
    quint32 b = left;
    for (int i = 16; i >= 1; i -= 2) {
        b ^= P[i] ^ f(a);
        a ^= P[i - 1] ^ f(b);
    }
    left = a;
    right = b ^ P[17];
}

void KBlowFish::encrypt(QByteArray &data) const
{
    if (!isOn())
        return;
    uchar *p = reinterpret_cast<uchar *>(data.data());
    const qsizetype blocks = data.size() / 8;
    for (qsizetype i = 0; i < blocks; ++i, p += 8) {
        quint32 l = qFromLittleEndian<quint32>(p);
        quint32 r = qFromLittleEndian<quint32>(p + 4);
        encryptBlock(l, r);
        qToLittleEndian(l, p);
        qToLittleEndian(r, p + 4);
    }
}

QByteArray KBlowFish::decrypt(const QByteArray &data) const
{
    if (!isOn() || data.size() % 8 != 0)
        return data;
    QByteArray out(data.size(), Qt::Uninitialized);
    const uchar *in = reinterpret_cast<const uchar *>(data.constData());
    uchar *o = reinterpret_cast<uchar *>(out.data());
    for (qsizetype i = 0; i < data.size(); i += 8) {
        quint32 l = qFromLittleEndian<quint32>(in + i);
        quint32 r = qFromLittleEndian<quint32>(in + i + 4);
        decryptBlock(l, r);
        qToLittleEndian(l, o + i);
        qToLittleEndian(r, o + i + 4);
    }
    return out;
}
