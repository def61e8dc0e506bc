// Share messages from a contact, in the older and the newer layouts, into that contact's
// share root: listings, ancestor chains, change notices and answers, several per input
// so that later messages meet what earlier ones built. The tree is emptied after each input.
#include "fuzzcontact.h"
#include "network/wire/kcnxmsgin.h"
#include "shares/kusershare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const int versions[] = {0x2FF, 0x300, 0x3001B, 0x3001C};
    const int version = versions[data[0] % 4];
    KUserShare *root = FuzzContact::bob("fuzz_share", false)->share();
    // Each message: the low byte of its code, a 16-bit length, then its bytes.
    size_t pos = 1;
    while (pos + 3 <= size) {
        const qint16 code = qint16(0x300 | data[pos]);
        const size_t length = qMin<size_t>(size_t(data[pos + 1]) | size_t(data[pos + 2]) << 8, size - pos - 3);
        KCnxMsgIn message(QByteArray(reinterpret_cast<const char *>(data + pos + 3), qsizetype(length)));
        message.setPeerVersion(version);
        root->dispatchMessage(code, &message);
        pos += 3 + length;
    }
    root->reset();
    return 0;
}
