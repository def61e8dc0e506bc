// Search messages from a contact: requests to search my folders (0x501), hits and ends of
// a search of mine that awaits the contact (0x502, 0x503) and the rest of the range, several
// per input. A hit's chain is fuzzed too (0x311 into the contact's share root), so that
// hits can name items that exist. The tree and the search go after each input.
#include "fuzzcontact.h"
#include "network/wire/kcnxmsgin.h"
#include "shares/knetworksearch.h"
#include "shares/ksearch.h"
#include "shares/kusershare.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const int versions[] = {0x2FF, 0x300, 0x3001B, 0x3001C};
    KUserAccepted *contact = FuzzContact::bob("fuzz_search", true);
    contact->setVersionNumber(versions[data[0] % 4]);
    // A search of Bob's folder F, made for this input alone.
    auto manager = std::make_unique<KNetworkSearch>(contact->network());
    KSearch *search = manager->newSearch(QStringLiteral("a b"), QStringLiteral("folders://?/?/2:Bob/F"));
    size_t pos = 1;
    // Each message: the low byte of its code (0x11 makes a chain), a 16-bit length, then
    // its bytes. A search id of 1 names this input's search.
    while (pos + 3 <= size) {
        const quint8 low = data[pos];
        const size_t length = qMin<size_t>(size_t(data[pos + 1]) | size_t(data[pos + 2]) << 8, size - pos - 3);
        QByteArray body(reinterpret_cast<const char *>(data + pos + 3), qsizetype(length));
        pos += 3 + length;
        if (body.size() >= 4 && qFromLittleEndian<qint32>(body.constData()) == 1)
            qToLittleEndian<qint32>(search->id(), body.data());
        KCnxMsgIn message(body);
        message.setPeer(contact);
        if (low == 0x11)
            contact->share()->dispatchMessage(KUserShare::ShareAncestorChain, &message);
        else
            manager->dispatchMessage(qint16(0x500 | low), &message);
    }
    QCoreApplication::processEvents();
    manager.reset();
    contact->share()->reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
