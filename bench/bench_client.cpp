// The client's own start, timed from outside: --dialog ends once the sign-in dialog is
// shown; --open SERVERPORT LISTENPORT signs in as alice (UPnP off) and ends when the
// network is open.
#include "core/ui/kmain.h"
#include "kapplinks.h"
#include "network/knetwork.h"
#include "network/ui/wopennetwork.h"
#include "network/upnp/knetworkupnp.h"

#include <QSettings>
#include <QTimer>

#include <memory>

int main(int argc, char *argv[])
{
    auto app = std::make_unique<KMain>(argc, argv);
    KAppLinks::install(app.get());
    const QStringList args = app->arguments();
    int code = 1;
    if (args.value(1) == QLatin1String("--dialog")) {
        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, true, nullptr);
        QTimer::singleShot(0, app.get(), &QCoreApplication::quit);
        code = app->exec();
        delete dialog;
    } else if (args.value(1) == QLatin1String("--open")) {
        QSettings().setValue(QStringLiteral("Network/CommandServer"),
                             QString(QStringLiteral("http://127.0.0.1:") + args.value(2)));
        KNetworkUPnP::setEnabledSetting(false);
        KNetwork *network = app->network();
        network->setPort(quint16(args.value(3).toUInt()));
        QObject::connect(network, &KNetwork::opened, app.get(), [] { QCoreApplication::exit(0); });
        QObject::connect(network, &KNetwork::closed, app.get(), [] { QCoreApplication::exit(1); });
        network->open(QStringLiteral("alice"), QStringLiteral("secret1"));
        code = app->exec();
    }
    app.reset();
    return code;
}
