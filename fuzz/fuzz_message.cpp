// Message reader: any payload, read as any sequence of fields at any peer version.
// Fields that read cleanly are written back and must give the same bytes.
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"

#include <QCoreApplication>

#include <cstdlib>

// Splits one input into a version choice, a list of field types and a payload, then reads the
// payload through KCnxMsgIn as those types. Most values go straight into a KCnxMsgOut of the same
// version, so its body can be compared with the bytes consumed. A broken check aborts, which the
// fuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static const int versions[] = {KCnxMsgIn::NoVersion, 0x205, 0x2FF, 0x300, 0x3001B, 0x3001C};
    const int version = versions[data[0] % 6];
    // Capped so the payload size cannot underflow: with size 10, a count of 3 leaves 5 payload
    // bytes, and a count of 200 becomes 8 and leaves none.
    const size_t ops = qMin<size_t>(data[1], size - 2);
    const uint8_t *op = data + 2;
    const QByteArray payload(reinterpret_cast<const char *>(data + 2 + ops), qsizetype(size - 2 - ops));

    KCnxMsgIn in(payload);
    in.setPeerVersion(version);
    KCnxMsgOut out(nullptr, version);
    bool comparable = true;
    // The loop goes on after a failed read, so reads from a bad message are exercised too.
    for (size_t i = 0; i < ops; ++i) {
        switch (op[i] % 10) {
        case 0: {
            qint16 v;
            in >> v;
            out << v;
            break;
        }
        case 1: {
            quint16 v;
            in >> v;
            out << v;
            break;
        }
        case 2: {
            qint32 v;
            in >> v;
            out << v;
            break;
        }
        case 3: {
            quint32 v;
            in >> v;
            out << v;
            break;
        }
        case 4: {
            qint64 v;
            in >> v;
            out << v;
            break;
        }
        case 5: {
            quint64 v;
            in >> v;
            out << v;
            break;
        }
        case 6: {
            QString v;
            in >> v;
            if (v.size() > payload.size())
                std::abort();
            // One null string turns the byte comparison off for the rest of the input.
            comparable = comparable && !v.isNull();
            out << v;
            break;
        }
        case 7: {
            QByteArray v;
            in >> v;
            if (v.size() > payload.size())
                std::abort();
            out << v;
            break;
        }
        case 8: {
            QDateTime v;
            in >> v;
            // The date is not written back, so the output would lack its bytes.
            comparable = false;
            break;
        }
        default: {
            QSize v;
            in >> v;
            out << v;
            break;
        }
        }
        if (in.position() > payload.size())
            std::abort();
    }
    // A failed reader must stand at the end of the payload.
    if (in.isBad() && in.position() != payload.size())
        std::abort();
    // Only the consumed prefix is compared, since the operations may end before the payload does.
    if (!in.isBad() && comparable && out.body() != payload.left(in.position()))
        std::abort();
    return 0;
}
