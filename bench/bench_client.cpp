// The client's own start, timed from outside: --dialog ends once the sign-in dialog has
// painted; --open signs in as alice and ends the moment the network is open. The server's
// address, the listening port and UPnP (off) are in the settings already, as for a
// returning user: writing them here would time the disk, not the start.
#include "core/startheap.h"
#include "core/ui/kmain.h"
#include "bench_shown.h"
#include "kapplinks.h"
#include "widgets/webengineasan.h"
#include "network/knetwork.h"
#include "network/ui/wopennetwork.h"

#include <cstdlib>
#include <memory>

int main(int argc, char *argv[])
{
    prepareStartHeap();
    auto app = std::make_unique<KMain>(argc, argv);
    KAppLinks::install(app.get());
    const QStringList args = app->arguments();
    int code = 1;
    if (args.value(1) == QLatin1String("--dialog")) {
        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, true, nullptr);
        endOnceShown(dialog);
        code = app->exec();
        delete dialog;
    } else if (args.value(1) == QLatin1String("--open")) {
        KNetwork *network = app->network();
        // The figure ends with the network open: what the program does next (the main
        // window and its web views) and its teardown are not part of it.
        QObject::connect(network, &KNetwork::opened, app.get(), [] { std::_Exit(0); });
        QObject::connect(network, &KNetwork::closed, app.get(), [] { QCoreApplication::exit(1); });
        network->open(QStringLiteral("alice"), QStringLiteral("secret1"));
        code = app->exec();
    }
    app.reset();
    return code;
}
