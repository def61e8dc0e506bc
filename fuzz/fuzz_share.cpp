// Share messages from a contact, in the older and the newer layouts, into that contact's
// share root: listings, ancestor chains, change notices and answers, several per input
// so that later messages meet what earlier ones built. The tree is emptied after each input.
#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "shares/kusershare.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>

namespace {
class FuzzServices final : public KMainServices
{
public:
    QString dataLocation() const override { return QDir::tempPath() + QStringLiteral("/tl_fuzz_share"); }
    QString kernelDirectory() const override { return QString(); }
    QString branding() const override { return QString(); }
    void setBranding(const QString &) override { }
    void loadBranding() override { }
    void noteLatestVersion(const QString &) override { }
    KTranslator *translator() const override { return nullptr; }
    KServerCommandList *commandList() const override { return nullptr; }
    KNetwork *network() const override { return net; }
    bool isPresent() const override { return true; }
    KNetwork *net = nullptr;
};

// Me (Alice) and my contact Bob, whose root takes the messages.
KUserShare *bobRoot()
{
    static int argc = 1;
    static char name[] = "fuzz_share";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static FuzzServices services;
    static KNetwork network;
    static KUserShare *root = [] {
        services.net = &network;
        QDomDocument doc;
        doc.setContent(QStringLiteral("<answer><meid>1</meid><sid>s</sid><me><id>1</id><name>Alice</name></me>"
                                      "<groups/></answer>"));
        network.applyOpenAnswer(doc.documentElement());
        doc.setContent(QStringLiteral("<accepteduser><id>2</id><name>Bob</name></accepteduser>"));
        network.users()->updateUser(doc.documentElement());
        return qobject_cast<KUserAccepted *>(network.users()->userById(2))->share();
    }();
    return root;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const int versions[] = {0x2FF, 0x300, 0x3001B, 0x3001C};
    const int version = versions[data[0] % 4];
    KUserShare *root = bobRoot();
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
