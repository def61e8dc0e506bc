// A chat history file as another program or a kill may leave it: the input after its
// first byte is the file (after a valid header when the first byte is even). The newest
// records, the whole walk, an append and the trim run on it; none may crash or hang.
#include "chat/kchathistory.h"
#include "chat/kchatmessage.h"
#include "fuzzcontact.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    KUserAccepted *contact = FuzzContact::bob("fuzz_chathistory", false);
    static const QString path = QDir::tempPath() + QStringLiteral("/tl_fuzz_chathistory.dat");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        if (data[0] % 2 == 0)
            file.write(QByteArray::fromHex("6368000000"
                                           "0A0031002E0030002E0031"));
        file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    }
    KNetwork *network = contact->network();
    bool older = false;
    qDeleteAll(KChatHistory::read(path, 20, &older, {}, network));
    qDeleteAll(KChatHistory::read(path, 0, nullptr, {}, network));
    KChatMessage message;
    message.setText(QStringLiteral("t"));
    KChatHistory::append(path, message);
    KChatHistory::trim(path, 64);
    qDeleteAll(KChatHistory::read(path, 0, nullptr, {}, network));
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".old"));
    return 0;
}
