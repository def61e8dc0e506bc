/*
 * Enciphers and deciphers 8-byte blocks in 16 Blowfish rounds, with the tables P and S derived
 * from the key by setKey. The buffer calls run through cipherAll, while the key schedule uses
 * encryptBlock. Both paths must give the same bytes, so a change to the order of rounds, boxes or
 * subkeys in one has to be made in the other.
 */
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

// Box 0 takes the highest byte, box 1 the next, box 2 the one after and box 3 the lowest. Sums
// wrap at 32 bits and the order add, xor, add matters; the lambda in cipherBlocks must stay equal
// to this.
inline quint32 KBlowFish::f(quint32 x) const
{
    return ((S[1][(x >> 16) & 0xFF] + S[0][x >> 24]) ^ S[3][x & 0xFF]) + S[2][(x >> 8) & 0xFF];
}

void KBlowFish::setKey(const QString &key)
{
    // An empty key changes nothing, so a key set earlier stays in force.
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
        // Four key bytes in the order first, fourth, second, third, wrapping at the key's end.
        // With the key ABC the first word is A, A, B, C (0x41414243); j then moves to 1 and the
        // next is B, B, C, A (0x42424341).
        const quint32 w = (at(j) << 24) | (at((j + 3) % n) << 16) | (at((j + 1) % n) << 8) | at((j + 2) % n);
        P[i] ^= w;
        j = (j + 4) % n;
    }
    quint32 l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        // l and r carry on from call to call, and each result is in the tables before the next
        // call uses them, so these steps cannot be reordered or run side by side.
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
    // Undoes encryptBlock by taking the subkeys the other way: P[0], then P[16] down to P[1], then
    // P[17].
    quint32 a = right ^ P[0];
    quint32 b = left;
    for (int i = 16; i >= 1; i -= 2) {
        b ^= P[i] ^ f(a);
        a ^= P[i - 1] ^ f(b);
    }
    left = a;
    right = b ^ P[17];
}

namespace {

// N blocks through the rounds side by side: each round of one block waits for the table
// look-ups of the round before, so a single block leaves most of the processor idle.
// The same steps as encryptBlock() and decryptBlock(), block by block.
template <int N, bool Encrypt>
inline void cipherBlocks(const quint32 (&P)[18], const quint32 (&S)[4][256], const uchar *p, uchar *o)
{
    const auto f = [&S](quint32 x) {
        return ((S[1][(x >> 16) & 0xFF] + S[0][x >> 24]) ^ S[3][x & 0xFF]) + S[2][(x >> 8) & 0xFF];
    };
    quint32 a[N], b[N];
    for (int k = 0; k < N; ++k) {
        a[k] = qFromLittleEndian<quint32>(p + 8 * k + 4) ^ P[Encrypt ? 17 : 0];
        b[k] = qFromLittleEndian<quint32>(p + 8 * k);
    }
    for (int i = 1; i <= 16; i += 2) {
        // Deciphering counts the subkeys down: i = 1 gives P[16] and P[15], i = 15 gives P[2] and
        // P[1].
        const quint32 first = P[Encrypt ? i : 17 - i];
        const quint32 second = P[Encrypt ? i + 1 : 16 - i];
        for (int k = 0; k < N; ++k)
            b[k] ^= first ^ f(a[k]);
        for (int k = 0; k < N; ++k)
            a[k] ^= second ^ f(b[k]);
    }
    for (int k = 0; k < N; ++k) {
        qToLittleEndian(a[k], o + 8 * k);
        qToLittleEndian(b[k] ^ P[Encrypt ? 0 : 17], o + 8 * k + 4);
    }
}

// From p to o, which may be the same place.
template <bool Encrypt>
void cipherAll(const quint32 (&P)[18], const quint32 (&S)[4][256], const uchar *p, uchar *o, qsizetype blocks)
{
    constexpr int together = 8;
    // 11 blocks make one pass of eight and three single ones.
    for (; blocks >= together; blocks -= together, p += 8 * together, o += 8 * together)
        cipherBlocks<together, Encrypt>(P, S, p, o);
    for (; blocks > 0; --blocks, p += 8, o += 8)
        cipherBlocks<1, Encrypt>(P, S, p, o);
}

} // namespace

void KBlowFish::encrypt(QByteArray &data) const
{
    encrypt(data.data(), data.size());
}

void KBlowFish::encrypt(char *data, qsizetype size) const
{
    if (!isOn())
        return;
    auto *p = reinterpret_cast<uchar *>(data);
    cipherAll<true>(P, S, p, p, size / 8);
}

void KBlowFish::encrypt(const char *data, char *out, qsizetype size) const
{
    // With the cipher off the whole blocks are still copied: of 20 bytes, 16 reach out.
    if (isOn())
        cipherAll<true>(P, S, reinterpret_cast<const uchar *>(data), reinterpret_cast<uchar *>(out), size / 8);
    else if (data != out)
        std::memcpy(out, data, size_t(size / 8 * 8));
}

QByteArray KBlowFish::decrypt(const QByteArray &data) const
{
    if (!isOn() || data.size() % 8 != 0)
        return data;
    QByteArray out(data.size(), Qt::Uninitialized);
    cipherAll<false>(P, S, reinterpret_cast<const uchar *>(data.constData()), reinterpret_cast<uchar *>(out.data()),
                     data.size() / 8);
    return out;
}

void KBlowFish::decrypt(const char *data, char *out, qsizetype size) const
{
    if (isOn() && size % 8 == 0)
        cipherAll<false>(P, S, reinterpret_cast<const uchar *>(data), reinterpret_cast<uchar *>(out), size / 8);
    else if (data != out && size > 0)
        std::memcpy(out, data, size_t(size));
}

void KBlowFish::decryptInPlace(QByteArray &data) const
{
    // Tested before data() is called, since that would copy a shared array for nothing.
    if (!isOn() || data.size() % 8 != 0)
        return;
    auto *p = reinterpret_cast<uchar *>(data.data());
    cipherAll<false>(P, S, p, p, data.size() / 8);
}
