#pragma once
#include "users/kgroup.h"

#include <QFrame>
#include <QUrl>

class KNetwork;
class KNetworkViewModel;
class QAction;
class QLabel;
class QMenu;
class QVBoxLayout;
class WWebBox;
class WLineEdit;
class WNetworkView;

// The My Network pane, the left column of the main window: a search field and the Add
// and Display menus over the network tree. It relays the tree's navigation requests.
class WNetworkUsers : public QFrame
{
    Q_OBJECT
public:
    WNetworkUsers(KNetwork *network, QWidget *parent = nullptr);
    ~WNetworkUsers() override;

    // Selects the row of a path the main window shows.
    void selectPath(const QString &path);
    // Loads the banner's page again while the banner shows.
    void reloadAdvertising();

    WNetworkView *view() const { return mView; }
    WLineEdit *searchField() const { return mSearch; }
    QMenu *addMenu() const;
    QMenu *displayMenu() const;
    // Null until the pane is first shown. The banner is fetched first: a picture needs no
    // web engine, which is large.
    WWebBox *advertising() const { return mAdvertising; }
    QLabel *advertisingCaption() const { return mAdvertisingCaption; }

signals:
    void pathRequested(const QString &path);

public slots:
    void addUser();
    void createGroup();
    void activateGroup(KGroup *group);
    void createQuorl();
    void joinQuorl();
    void verifyAdvertising(bool ok);
    void callLink(const QUrl &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createAdvertising();

    KNetwork *mNetwork;
    KNetworkViewModel *mModel;
    WNetworkView *mView;
    WLineEdit *mSearch;
    QAction *mAddAction;
    QAction *mDisplayAction;
    WWebBox *mAdvertising = nullptr;
    QLabel *mAdvertisingCaption;
    QVBoxLayout *mBannerLayout = nullptr;
};
