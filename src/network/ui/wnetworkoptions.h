#pragma once
#include <QButtonGroup>
#include <QIcon>
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMovie;
class QRadioButton;
class QVBoxLayout;
class KIntValidator;
class KNetworkUPnP;

// The "Network" page of the options dialog: what the client knows of this computer's
// connection (private address, router, DHCP, UPnP), the listening port for the next
// sign-in, and, while signed in, how the client reaches its contacts.
class WNetworkOptions : public QWidget
{
    Q_OBJECT
public:
    explicit WNetworkOptions(QWidget *parent);

    static QString optionTitle();
    static QIcon optionIcon();
    static QString optionDescription();
    void connectToContainer(QObject *dialog);

    // The router's web page: http on the router's address; empty unless it is an address.
    static QUrl routerUrl(const QString &routerAddress);

    QString localAddress() const { return mAddress; }
    QString routerAddress() const { return mRouterAddress; }
    bool isDhcp() const { return mDhcp; }
    QLabel *routerLabel() const { return mRouterLabel; }
    QLabel *dhcpLabel() const { return mDhcpLabel; }
    QLabel *upnpLabel() const { return mUpnpLabel; }
    QLabel *upnpBusy() const { return mUpnpBusy; }
    QRadioButton *defaultPortButton() const { return mDefaultButton; }
    QRadioButton *manualPortButton() const { return mManualButton; }
    QLineEdit *manualPort() const { return mManualPort; }
    KIntValidator *portValidator() const { return mValidator; }
    // Null while not signed in.
    QLabel *connectionLabel() const { return mConnectionLabel; }

public slots:
    void apply();
    void on_validator_invalid();
    void updateUPnP();
    void onNetworkUpnpCreated();

private:
    void readAdapter();
    void buildPage();
    void loadPortChoice();
    void openRouterPage();
    void answerUPnPNow();

    QVBoxLayout *mPageLayout = nullptr;
    bool mDhcp = false;
    KNetworkUPnP *mUpnp = nullptr;
    QString mAddress;
    QString mRouterAddress;
    QButtonGroup mPortChoice;
    QRadioButton *mDefaultButton = nullptr;
    QRadioButton *mManualButton = nullptr;
    QLineEdit *mManualPort = nullptr;
    KIntValidator *mValidator = nullptr;
    QLabel *mRouterLabel = nullptr;
    QLabel *mDhcpLabel = nullptr;
    QLabel *mUpnpLabel = nullptr;
    QLabel *mUpnpBusy = nullptr;
    QLabel *mConnectionLabel = nullptr;
    QMovie *mOwnMovie = nullptr;
};
