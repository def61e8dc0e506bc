/*
 * Shows the state of the local connection and lets the user choose the listening port. The
 * constructor reads the adapter data, builds the widgets from it and then loads the saved port;
 * each step needs the one before. The UPnP answer arrives later through a signal, or is set to
 * "No" at the end of construction when nothing was asked. The port is written back only in
 * apply(), which runs when the dialog given to connectToContainer() is accepted. Adapter and
 * sign-in details are read once, so a page already built does not follow later changes.
 */
#include "network/ui/wnetworkoptions.h"

#include "core/klinkopener.h"
#include "core/kmainservices.h"
#include "core/pngpicture.h"
#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "platform/knetworkadapters.h"
#include "platform/knetworkinterfaces.h"
#include "users/kuseraddress.h"
#include "users/kuserme.h"
#include "widgets/kintvalidator.h"
#include "widgets/wdialog.h"
#include "widgets/werror.h"
#include "widgets/wgroupbox.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Button ids in mPortChoice. They stay clear of -1, which QButtonGroup::checkedId() returns when
// no button is checked.
enum EPortChoice {
    DefaultPort = 1,
    ManualPort = 2
};

// The fixed width and top alignment keep the picture beside the first line when the text next to
// it wraps over several lines.
QLabel *pictureLabel(const QString &resource, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(pngPixmap(resource));
    label->setAlignment(Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}
}

WNetworkOptions::WNetworkOptions(QWidget *parent)
    : QWidget(parent)
{
    KNetwork *network = KMainServices::currentNetwork();
    mUpnp = network ? network->upnp() : nullptr;
    const bool asking = mUpnp && KNetworkUPnP::isEnabledSetting();
    if (asking) {
        // Connected before the request goes out, so that the answer cannot be missed.
        connect(mUpnp, &KNetworkUPnP::initialized, this, &WNetworkOptions::updateUPnP);
        // Runs on the thread pool: its answer comes after the page is built.
        onNetworkUpnpCreated();
    }
    // The order matters: buildPage() copies the adapter values into labels, and loadPortChoice()
    // needs the widgets. loadPortChoice() also puts the UPnP row back into its waiting state, so
    // answerUPnPNow() has to come after it.
    readAdapter();
    buildPage();
    loadPortChoice();
    // With UPnP switched off (or no network) nothing is asked: the answer is "No" at once.
    if (!asking)
        answerUPnPNow();
}

QString WNetworkOptions::optionTitle()
{
    return tr("Network");
}

QIcon WNetworkOptions::optionIcon()
{
    return pngIcon(QStringLiteral(":/icons/network_16x16.png"));
}

QString WNetworkOptions::optionDescription()
{
    return tr("Modify your network configuration");
}

// An object that is not a QDialog is ignored: nothing is connected, and the page is then saved
// only if apply() is called directly.
void WNetworkOptions::connectToContainer(QObject *dialog)
{
    if (auto *container = qobject_cast<QDialog *>(dialog))
        connect(container, &QDialog::accepted, this, &WNetworkOptions::apply);
}

// Accepts IPv4 only: a host name does not parse and an IPv6 address is turned away, both giving an
// empty url. The host is written from the parsed address, not from the text passed in.
QUrl WNetworkOptions::routerUrl(const QString &routerAddress)
{
    const QHostAddress address(routerAddress);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPath(QStringLiteral("/"));
    return url;
}

void WNetworkOptions::readAdapter()
{
    // Without a private address the adapter search is skipped: the router address stays empty and
    // mDhcp stays false, which the page shows as "No".
    mAddress = localPrivateAddress();
    if (mAddress.isEmpty())
        return;
    KNetworkAdapters::findAdapter(KNetworkAdapters::system().adapters(), mAddress, &mRouterAddress, &mDhcp);
}

void WNetworkOptions::buildPage()
{
    mPageLayout = new QVBoxLayout(this);
    mPageLayout->setContentsMargins(0, 0, 0, 0);
    const int line = fontMetrics().height();

    auto *infoBox = new WGroupBox(tr("Information about your internet connection"), this);
    auto *form = new QFormLayout(infoBox);
    form->addRow(tr("Local IP Address: "), new QLabel(mAddress, infoBox));

    mRouterLabel = new QLabel(infoBox);
    mRouterLabel->setTextFormat(Qt::RichText);
    mRouterLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                          | Qt::LinksAccessibleByKeyboard);
    // The link is ours: whatever it says, only the router's own address is opened.
    mRouterLabel->setOpenExternalLinks(false);
    // With no router address the label stays empty and there is no link to activate.
    if (!mRouterAddress.isEmpty()) {
        const QString escaped = mRouterAddress.toHtmlEscaped();
        mRouterLabel->setText(QStringLiteral("<a href=\"http://%1\">%2</a>").arg(escaped, escaped));
    }
    connect(mRouterLabel, &QLabel::linkActivated, this, &WNetworkOptions::openRouterPage);
    form->addRow(tr("Router IP Address: "), mRouterLabel);

    mDhcpLabel = new QLabel(mDhcp ? tr("Yes") : tr("No"), infoBox);
    form->addRow(tr("DHCP activated: "), mDhcpLabel);

    auto *upnpRow = new QHBoxLayout;
    mUpnpLabel = new QLabel(tr("No"), infoBox);
    // Greyed out while the answer is pending; updateUPnP() or answerUPnPNow() enables it again.
    mUpnpLabel->setEnabled(false);
    upnpRow->addWidget(mUpnpLabel);
    mUpnpBusy = new QLabel(infoBox);
    // The application's movie is shared, so it is neither started nor owned here. Without a KMain
    // the page makes its own, which must be started and is deleted with the page.
    if (KMain *app = KMain::instance()) {
        mUpnpBusy->setMovie(app->updatingMovie());
    } else {
        mOwnMovie = new QMovie(QStringLiteral(":/icons/updating_16x16.gif"), QByteArray(), this);
        mOwnMovie->start();
        mUpnpBusy->setMovie(mOwnMovie);
    }
    upnpRow->addWidget(mUpnpBusy);
    upnpRow->addStretch(1);
    form->addRow(tr("UPnP available: "), upnpRow);
    mPageLayout->addWidget(infoBox);

    auto *portBox = new WGroupBox(tr("Configure the way you want ${PRODUCTNAME} to connect"), this);
    auto *portLayout = new QVBoxLayout(portBox);

    auto *defaultRow = new QHBoxLayout;
    mDefaultButton = new QRadioButton(tr("Default port: "), portBox);
    defaultRow->addWidget(mDefaultButton);
    defaultRow->addWidget(new QLabel(QString::number(KNetwork::defaultPort()), portBox));
    defaultRow->addStretch(1);
    portLayout->addLayout(defaultRow);

    auto *manualRow = new QHBoxLayout;
    mManualButton = new QRadioButton(tr("Manual port: "), portBox);
    manualRow->addWidget(mManualButton);
    mManualPort = new QLineEdit(portBox);
    // Room for the largest port in the page's font, whatever its size.
    mManualPort->setMaximumWidth(qMax(40, fontMetrics().horizontalAdvance(QStringLiteral("65536")) + 12));
    mValidator = new KIntValidator(1025, 65536, mManualPort);
    mManualPort->setValidator(mValidator);
    manualRow->addWidget(mManualPort);
    manualRow->addStretch(1);
    portLayout->addLayout(manualRow);

    mPortChoice.setExclusive(true);
    mPortChoice.addButton(mDefaultButton, DefaultPort);
    mPortChoice.addButton(mManualButton, ManualPort);
    connect(mManualButton, &QRadioButton::toggled, mManualPort, &QWidget::setEnabled);
    // The balloon comes after the keystroke was refused, not inside the validation.
    connect(mValidator, &KIntValidator::invalid, this, &WNetworkOptions::on_validator_invalid, Qt::QueuedConnection);

    KNetwork *network = KMainServices::currentNetwork();
    const KUserMe *me = KUserMe::me();
    // The address is needed for the text below, so being opened is not enough. If any part is
    // missing, both the reconnect notice and the connection text are left out and mConnectionLabel
    // stays null.
    if (network && network->isOpened() && me && me->address()) {
        const KUserAddress *address = me->address();
        portLayout->addSpacing(line);
        auto *restartRow = new QHBoxLayout;
        restartRow->addWidget(pictureLabel(QStringLiteral(":/shareoverlays/invalid"), portBox));
        restartRow->addWidget(wrappedLabel(
            tr("For ${PRODUCTNAME} to take your new settings into account, you have to disconnect and reconnect"),
            portBox));
        portLayout->addLayout(restartRow);
        portLayout->addSpacing(line);

        auto *infoRow = new QHBoxLayout;
        infoRow->addWidget(pictureLabel(QStringLiteral(":/icons/info"), portBox));
        const QString how =
            address->hasRelay() ? tr("You are connected through Pathmere.") : tr("You are connected directly.");
        // The label is rich text because of the line breaks, so the address is escaped to be shown
        // as plain characters.
        mConnectionLabel = wrappedLabel(
            how + QStringLiteral("<br>") + tr("Your public IP address is %1.").arg(address->publicIp().toHtmlEscaped())
                + QStringLiteral("<br>") + tr("You are using port %1.").arg(address->port()),
            portBox);
        mConnectionLabel->setTextFormat(Qt::RichText);
        infoRow->addWidget(mConnectionLabel, 1);
        portLayout->addLayout(infoRow);
    }
    mPageLayout->addWidget(portBox);
}

// The choice itself is not stored, only the port. A manual port equal to the default therefore
// comes back as the default choice with an empty field.
void WNetworkOptions::loadPortChoice()
{
    const quint16 port = KNetwork::portSetting();
    const bool manual = port != KNetwork::defaultPort();
    mManualPort->setText(manual ? QString::number(port) : QString());
    (manual ? mManualButton : mDefaultButton)->setChecked(true);
    // When the default button is checked, the manual one never changes state and sends no toggled,
    // so without this line the field would stay enabled.
    mManualPort->setEnabled(manual);
    mUpnpLabel->setEnabled(false);
    mUpnpBusy->show();
}

// Only sends the request. The result comes back through KNetworkUPnP::initialized to updateUPnP();
// without a network nothing happens.
void WNetworkOptions::onNetworkUpnpCreated()
{
    if (KNetwork *network = KMainServices::currentNetwork())
        emit network->initializeUPnP(nullptr);
}

void WNetworkOptions::updateUPnP()
{
    mUpnpLabel->setText(mUpnp && mUpnp->isUPnPAvailable() ? tr("Yes") : tr("No"));
    mUpnpLabel->setEnabled(true);
    mUpnpBusy->hide();
}

// Ends the waiting state without looking at mUpnp, which can be set even though UPnP is switched
// off in the settings.
void WNetworkOptions::answerUPnPNow()
{
    mUpnpLabel->setText(tr("No"));
    mUpnpLabel->setEnabled(true);
    mUpnpBusy->hide();
}

void WNetworkOptions::apply()
{
    int port = KNetwork::defaultPort();
    // Text that is not a number, an empty field included, gives port 0. The validator lets 65536
    // through, but as a quint16 that would wrap to 0, so it is lowered to 65535 first.
    if (mPortChoice.checkedId() != DefaultPort) {
        bool ok = false;
        port = mManualPort->text().toInt(&ok);
        if (!ok || port <= 0)
            port = 0;
        else if (port > 65535)
            port = 65535;
    }
    if (KNetwork *network = KMainServices::currentNetwork())
        network->setPort(quint16(port));
}

void WNetworkOptions::on_validator_invalid()
{
    // Over the whole dialog: inside the page the balloon would be cut at the page's edge.
    WError::showError(tr("Invalid port number"), tr("The port number must be between 1025 and 65536"), window(),
                      mManualPort, true);
}

// The address is checked again by routerUrl(), so a router shown with an IPv6 address has a link
// that opens nothing.
void WNetworkOptions::openRouterPage()
{
    const QUrl url = routerUrl(mRouterAddress);
    if (url.isValid())
        KLinkOpener::open(url);
}
