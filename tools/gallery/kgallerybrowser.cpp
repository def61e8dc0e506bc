/*
 * Builds the pictures of the user browser in its four display modes and with three kinds of
 * selection, and one of the details pane during a download. The browsers all show the same users:
 * seed() makes them once, and usersBrowser() puts a new model and view over that shared set for
 * each picture. selectRows() then sets the selection and refreshes the details pane. The download
 * needs no network, as progressPane() writes its one row by hand.
 */
#include "kgallery.h"

#include "core/kitemroles.h"
#include "mainwindow/ui/witemdetails.h"
#include "network/knetwork.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kusermodel.h"
#include "users/kuserset.h"
#include "users/ui/kuserdelegate.h"
#include "widgets/wlabelmovie.h"
#include "widgets/wview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDomDocument>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QStandardItemModel>

#include <memory>

namespace {

// A signed-in network of its own with one user of every kind, and the set of all of them.
struct TSeed
{
    std::unique_ptr<KNetwork> network;
    // Members are destroyed in reverse order, so placed after the network this set would go first,
    // while the users in it still exist.
    std::unique_ptr<KUserSet> all;
};

// Made on the first call and never deleted, so the models of all pictures can refer to it until
// the process ends.
TSeed &seed()
{
    static TSeed *seeded = nullptr;
    if (seeded)
        return *seeded;
    seeded = new TSeed;
    seeded->network = std::make_unique<KNetwork>();
    KNetwork *network = seeded->network.get();
    // Opens the network before any user is added: it brings the group 5 that bob and carol name,
    // and alice as user 1, which is why the users below start at 2.
    network->applyOpenAnswer(galleryXml(QStringLiteral(
        "<answer><meid>1</meid><sid>g</sid><me><id>1</id><name>alice</name></me>"
        "<groups><group><id>0</id><name/></group><group><id>5</id><name>Friends</name></group></groups></answer>")));
    const QStringList users = {
        QStringLiteral("<accepteduser><id>2</id><name>bob</name><surname>Bob Marsh</surname><gender>M</gender>"
                       "<statustext>Back on Monday</statustext><version>3.2.0</version><group>5</group>"
                       "</accepteduser>"),
        QStringLiteral("<accepteduser><id>3</id><name>carol</name><gender>F</gender><version>3.1.4</version>"
                       "<group>5</group></accepteduser>"),
        QStringLiteral("<accepteduser><id>4</id><name>dave</name><gender>M</gender>"
                       "<lastconnection>2026-12-02</lastconnection><version>3.0.9</version></accepteduser>"),
        QStringLiteral("<inviteduser><id>5</id><name>erin</name><gender>F</gender><message>Join my network"
                       "</message></inviteduser>"),
        QStringLiteral("<invitemeuser><id>6</id><name>frank</name><gender>M</gender><message>Hello Alice"
                       "</message></invitemeuser>"),
        QStringLiteral("<banneduser><id>7</id><name>gina</name><gender>F</gender></banneduser>"),
    };
    for (const QString &xml : users)
        network->updateObjectFromXml(galleryXml(xml));
    // The cast is unchecked, so ids 2 and 3 must remain accepteduser entries. Dave (4) is accepted
    // too but gets no connected state, so the set holds both cases.
    auto *bob = static_cast<KUserAccepted *>(network->users()->userById(2));
    bob->setStatus(0);
    bob->setState(StateConnected, 0);
    auto *carol = static_cast<KUserAccepted *>(network->users()->userById(3));
    carol->setStatus(1);
    carol->setState(StateConnected, 0);
    seeded->all = std::make_unique<KUserSet>(-1);
    seeded->all->setObjectName(QStringLiteral("All users"));
    for (int id : {2, 3, 4, 5, 6, 7})
        seeded->all->addUser(network->users()->userById(id));
    return *seeded;
}

WView *usersBrowser(int mode, const QSize &size)
{
    auto *browser = new WView;
    browser->resize(size);
    auto *model = new KUserModel;
    model->showUserSet(seed().all.get());
    browser->setModel(model, new KUserDelegate);
    // The mode is chosen by triggering the menu entry whose data equals it, as a click would. An
    // entry without data reads as 0, which none of the modes used here is; if nothing matches, the
    // browser keeps the mode it started with.
    for (QAction *entry : browser->displayMenu()->actions()) {
        if (entry->isCheckable() && entry->data().toInt() == mode)
            entry->trigger();
    }
    return browser;
}

void selectRows(WView *browser, const QList<int> &rows)
{
    QAbstractItemView *view = browser->view();
    for (int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current index without touching the selection, so {0, 2, 3} stays selected
    // as a whole with row 0 current. With an empty list only the details are refreshed.
    if (!rows.isEmpty())
        view->selectionModel()->setCurrentIndex(view->model()->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
    browser->details()->updateDetailsFromView();
}

QWidget *progressPane()
{
    auto *panel = new QWidget;
    auto *model = new QStandardItemModel(1, 1, panel);
    auto *row = new QStandardItem(QStringLiteral("Holidays 2026.zip"));
    row->setData(QStringLiteral("Downloading"), StateTextRole);
    row->setData(QIcon(QStringLiteral(":/actions/download")), StateIconRole);
    row->setData(QStringLiteral("bob"), UserNameRole);
    row->setData(QStringLiteral("240 KB/s"), SpeedTextRole);
    row->setData(QStringLiteral("3 min"), RemainingTimeTextRole);
    // The fraction and the text "42 %" are separate values; change both together.
    row->setData(0.42, ProgressRole);
    row->setData(QStringLiteral("42 %"), ProgressTextRole);
    row->setData(QColor(253, 170, 50), StateColorRole);
    row->setData(QStringLiteral("Download"), DescriptionRole);
    row->setData(QStringLiteral("12.4 MB"), SizeTextRole);
    model->setItem(0, row);
    auto *view = new QListView(panel);
    view->setModel(model);
    // The details pane takes its content from a view's current row, so a view has to exist, but
    // only the pane is to be seen.
    view->hide();
    auto *details = new WItemDetails(view, panel);
    view->setCurrentIndex(model->index(0, 0));
    details->updateDetailsFromView();
    // Asked after the update, so that the height fits the filled pane; the panel then takes the
    // same size.
    const int height = details->sizeHint().height();
    details->setGeometry(0, 0, 520, height);
    panel->resize(520, height);
    return panel;
}

} // namespace

void addBrowserPictures(KGallery &gallery)
{
    // Each number must equal the data of an entry in the display menu, where usersBrowser() looks
    // for it.
    const QList<QPair<QString, int>> modes = {{QStringLiteral("large-icons"), 4},
                                              {QStringLiteral("small-icons"), 3},
                                              {QStringLiteral("list"), 2},
                                              {QStringLiteral("details"), 1}};
    for (const auto &mode : modes) {
        const int m = mode.second;
        gallery.add(QStringLiteral("browser-users-") + mode.first, [m] { return usersBrowser(m, QSize(640, 480)); });
    }
    // The pane follows the selection 400 ms late and cross-fades its thumbnail: both are
    // brought to their end before rendering.
    const QList<QPair<QString, QList<int>>> selections = {
        {QStringLiteral("none"), {}}, {QStringLiteral("one"), {0}}, {QStringLiteral("several"), {0, 2, 3}}};
    for (const auto &selection : selections) {
        // Copied for the lambda, since the list it comes from is gone when this function returns.
        const QList<int> rows = selection.second;
        gallery.add(
            QStringLiteral("browser-details-") + selection.first,
            [rows] {
                // Three rows give mode 4, large icons; one row or none gives mode 1, details.
                WView *browser = usersBrowser(rows.size() > 1 ? 4 : 1, QSize(560, 400));
                selectRows(browser, rows);
                return browser;
            },
            800,
            [](QWidget *w) {
                auto *browser = static_cast<WView *>(w);
                // The update comes first, as it may start a new cross-fade, which the next line
                // then ends.
                browser->details()->updateDetailsFromView();
                browser->details()->thumbnail()->abortTransition();
            });
    }
    gallery.add(QStringLiteral("details-progress"), [] { return progressPane(); });
}
