#include "kgallery.h"

#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "network/knetwork.h"
#include "network/ui/wnetworkoptions.h"
#include "network/upnp/knetworkupnp.h"
#include "platform/knetworkadapters.h"
#include "profiles/ui/woptioncontainer.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>

namespace {
// A home network for the pictures, whatever this computer has.
class KGalleryAdapters : public KNetworkAdapters
{
public:
    QList<TNetworkAdapter> adapters() const override
    {
        return {{QStringLiteral("wlan0"), {QStringLiteral("192.168.1.20")}, {QStringLiteral("192.168.1.1")}, true}};
    }
};

// What the option pages ask of the application object: a network that is signed in or
// out as a picture needs, and the gallery's translator. It never reaches the router.
class KGalleryServices : public KMainServices
{
public:
    KGalleryServices()
        : KMainServices(qApp)
    {
        // Settings of the gallery's own, in its temporary folder: the user's stay untouched.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mData.path());
        QSettings().setValue(QStringLiteral("Network/PrivateAddress"), QStringLiteral("192.168.1.20"));
        QDir::setSearchPaths(QStringLiteral("languages"),
                             {QCoreApplication::applicationDirPath() + QStringLiteral("/languages")});
        mNetwork = new KNetwork;
        QObject::disconnect(mNetwork, &KNetwork::initializeUPnP, mNetwork->upnp(), &KNetworkUPnP::runInit);
        KNetworkAdapters::setReplacement(&mAdapters);
    }
    ~KGalleryServices() override
    {
        delete mNetwork;
        KNetworkAdapters::setReplacement(nullptr);
    }

    QString dataLocation() const override { return mData.path(); }
    QString kernelDirectory() const override { return QCoreApplication::applicationDirPath(); }
    QString branding() const override { return QString(); }
    void setBranding(const QString &) override { }
    void loadBranding() override { }
    void noteLatestVersion(const QString &) override { }
    KTranslator *translator() const override { return qApp->findChild<KTranslator *>(); }
    KServerCommandList *commandList() const override { return nullptr; }
    KNetwork *network() const override { return mNetwork; }
    KSession *session() const override { return mNetwork; }
    bool isPresent() const override { return true; }

    void setSignedIn(bool signedIn)
    {
        if (signedIn && !mNetwork->me()) {
            QDomDocument doc;
            doc.setContent(QStringLiteral(
                "<answer><meid>1</meid><sid>S</sid><me><id>1</id><name>alice</name><address>"
                "<key>00000000000000000000000000007919</key><publicip>203.0.113.9</publicip>"
                "<privateip>192.168.1.20</privateip><port>3728</port></address></me><groups/></answer>"));
            mNetwork->applyOpenAnswer(doc.documentElement());
        }
        mNetwork->setState(signedIn ? KNetwork::Opened : KNetwork::Closed, 0);
    }

private:
    QTemporaryDir mData;
    KGalleryAdapters mAdapters;
    KNetwork *mNetwork = nullptr;
};

KGalleryServices &services()
{
    // Made at the first picture, when the application exists; the application owns it.
    static auto *instance = new KGalleryServices;
    return *instance;
}

QWidget *options(bool signedIn, int page)
{
    services().setSignedIn(signedIn);
    auto *dialog = new WOptionContainer(nullptr);
    dialog->setCurrentPage(page);
    return dialog;
}

// The dialog as a larger text setting shows it: every text twice its size, from the
// start, so what the pages measure as they are built is measured in that size.
QWidget *twice(bool signedIn, int page)
{
    const QFont normal = QApplication::font();
    QFont font = normal;
    font.setPointSizeF(font.pointSizeF() * 2);
    QApplication::setFont(font);
    QWidget *dialog = options(signedIn, page);
    dialog->setFont(font);
    QApplication::setFont(normal);
    dialog->resize(dialog->sizeHint().expandedTo(dialog->minimumSizeHint()));
    return dialog;
}

WNetworkOptions *networkPage(QWidget *dialog)
{
    return dialog->findChild<WNetworkOptions *>();
}

// The router has answered by the time of the picture.
void answerUPnP(QWidget *dialog)
{
    networkPage(dialog)->updateUPnP();
}
} // namespace

KNetwork *galleryNetwork(bool signedIn)
{
    services().setSignedIn(signedIn);
    return services().network();
}

void addOptionsPictures(KGallery &gallery)
{
    gallery.add(
        QStringLiteral("options_network_waiting"), [] { return options(false, 0); }, 600);
    gallery.add(
        QStringLiteral("options_network"), [] { return options(false, 0); }, 600, answerUPnP);
    gallery.add(
        QStringLiteral("options_general"), [] { return options(false, 4); }, 600);
    gallery.add(
        QStringLiteral("options_network_balloon"),
        [] {
            QWidget *dialog = options(false, 0);
            WNetworkOptions *page = networkPage(dialog);
            page->manualPortButton()->click();
            page->manualPort()->setText(QStringLiteral("4100"));
            return dialog;
        },
        900,
        [](QWidget *dialog) {
            answerUPnP(dialog);
            // A refused keystroke shows the balloon.
            networkPage(dialog)->on_validator_invalid();
            QCoreApplication::processEvents();
        });
    gallery.add(
        QStringLiteral("options_network_signedin"), [] { return options(true, 0); }, 600, answerUPnP);
    gallery.add(
        QStringLiteral("options_traffic"), [] { return options(true, 1); }, 600);
    gallery.add(
        QStringLiteral("options_general_signedin"), [] { return options(true, 4); }, 600,
        [](QWidget *) { services().setSignedIn(false); });
    // Signed out, the traffic page is there but greyed.
    gallery.add(
        QStringLiteral("options_traffic_signedout"), [] { return options(false, 4); }, 600);
    // Every page with its texts twice as large: no title is cut.
    gallery.add(
        QStringLiteral("options_general_2x"), [] { return twice(false, 4); }, 600);
    gallery.add(
        QStringLiteral("options_network_2x"), [] { return twice(false, 0); }, 600, answerUPnP);
    gallery.add(
        QStringLiteral("options_network_signedin_2x"), [] { return twice(true, 0); }, 600, answerUPnP);
    gallery.add(
        QStringLiteral("options_traffic_2x"), [] { return twice(true, 1); }, 600,
        [](QWidget *) { services().setSignedIn(false); });
}
