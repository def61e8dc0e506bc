#include "kgallery.h"

#include "core/kitemroles.h"
#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "shares/knetworksearch.h"
#include "shares/ksearch.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/kshareditemmodel.h"
#include "shares/kusershare.h"
#include "shares/ui/wfolders.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"
#include "users/kuserset.h"
#include "users/ui/wusers.h"
#include "widgets/kvalidator.h"
#include "widgets/wlineedit.h"
#include "widgets/wrequestpassword.h"
#include "widgets/wview.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QDomDocument>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

namespace {

const QDateTime kFoldersWhen(QDate(2026, 10, 3), QTime(9, 15), Qt::UTC);
const QString kFamily = QStringLiteral("folders://-1:All users/30:Family");
const QString kHugo = QStringLiteral("folders://-1:All users/30:Family/31:Hugo Brandt");

KUserAccepted *contact(KNetwork *net, qint32 id)
{
    return qobject_cast<KUserAccepted *>(net->users()->userById(id));
}

KSharedFolder *addFolder(KUserAccepted *owner, const QString &name, qint32 access, qint32 files, qint64 size)
{
    auto *folder = new KSharedFolder(name, 0);
    folder->setAccessLevel(access);
    folder->setFileCount(files);
    folder->setSize(size);
    owner->share()->addChild(folder);
    // A listed place: the browser shows it without asking the contact.
    folder->markModified();
    return folder;
}

// A contact's directory with the counts its listing record carries: they are not summed
// from the files shown below it.
KSharedDirectory *addDirectory(KSharedItem *parent, const QString &name, qint32 files, qint64 size)
{
    auto *directory = new KSharedDirectory(name, 0);
    directory->setFileCount(files);
    directory->setSize(size);
    parent->addChild(directory);
    return directory;
}

KSharedFile *addFolderFile(KSharedItem *parent, const QString &name, qint64 size)
{
    auto *file = new KSharedFile(name, size, kFoldersWhen, kFoldersWhen);
    parent->addChild(file);
    return file;
}

// Two contacts of the family group, connected, with what they share: Hugo's holidays and
// music, Ines' photos and a folder she lets me write to. They join the network that paths
// resolve through, signed in.
KNetwork *foldersNetwork()
{
    KNetwork *net = KMainServices::currentNetwork();
    if (!net || !net->me())
        net = galleryNetwork(true);
    static KNetwork *made = nullptr;
    if (made == net)
        return net;
    made = net;
    if (!KNetwork::objectFromPath(QStringLiteral("folders://-1"))) {
        auto *all = new KUserSet(-1, net);
        all->setName(gallerySetName(-1));
        net->addRootObject(all);
    }
    net->groups()->createGroup(galleryXml(QStringLiteral("<group><id>30</id><name>Family</name></group>")));
    net->users()->createUser(galleryXml(QStringLiteral("<accepteduser><id>31</id><name>hugo</name><surname>Hugo Brandt"
                                                       "</surname><version>3.2.0</version><group>30</group>"
                                                       "</accepteduser>")));
    net->users()->createUser(galleryXml(QStringLiteral("<accepteduser><id>32</id><name>ines</name><gender>F</gender>"
                                                       "<version>3.1.4</version><group>30</group></accepteduser>")));
    // Not connected: the folders pages leave him out, the contacts page shows him greyed.
    net->users()->createUser(galleryXml(QStringLiteral("<accepteduser><id>33</id><name>jon</name><group>30</group>"
                                                       "<lastconnection>2026-11-20</lastconnection></accepteduser>")));
    KUserAccepted *hugo = contact(net, 31);
    KUserAccepted *ines = contact(net, 32);
    hugo->setState(StateConnected, 0);
    ines->setState(StateConnected, 0);

    KSharedFolder *holidays = addFolder(hugo, QStringLiteral("Holidays"), 3, 214, 1830000000);
    KSharedDirectory *crete = addDirectory(holidays, QStringLiteral("Crete 2026"), 2, 6300000);
    addFolderFile(crete, QStringLiteral("holiday beach.jpg"), 3400000);
    addFolderFile(crete, QStringLiteral("holiday harbour.jpg"), 2900000);
    addFolderFile(holidays, QStringLiteral("holiday planning.ods"), 48000);
    addFolder(hugo, QStringLiteral("Music"), 3, 1260, 6400000000);
    addFolder(hugo, QStringLiteral("Drop box"), 5, 3, 120000);
    addFolder(hugo, QStringLiteral("Work in progress"), 7, 28, 96000000);

    KSharedFolder *photos = addFolder(ines, QStringLiteral("Photos"), 3, 880, 4100000000);
    KSharedDirectory *summer = addDirectory(photos, QStringLiteral("Summer holiday"), 1, 412000000);

    addFolderFile(summer, QStringLiteral("holiday video.mp4"), 412000000);
    addFolder(ines, QStringLiteral("Recipes"), 5, 42, 8800000);
    return net;
}

// The contacts' roots as after their listing came: opening a place asked for it again.
void listed(QWidget *)
{
    KNetwork *net = foldersNetwork();
    for (KUserAccepted *connected : net->users()->acceptedList()->connectedUsers()) {
        connected->share()->clearFlags(KSharedItem::UpdatingContent);
        emit connected->share()->modified();
    }
    // The details pane reads the status line again a moment later, and fades the old one.
    QEventLoop wait;
    QTimer::singleShot(700, &wait, &QEventLoop::quit);
    wait.exec();
}

WFolders *foldersPage(const QString &englishPath, int mode)
{
    const QString path = galleryPath(englishPath);
    foldersNetwork();
    auto *page = new WFolders;
    page->resize(660, 400);
    page->setPath(path);
    QCoreApplication::processEvents();
    for (QAction *entry : page->view()->displayMenu()->actions()) {
        if (entry->isCheckable() && entry->data().toInt() == mode)
            entry->trigger();
    }
    return page;
}

// "holiday" searched in the family's folders, both contacts' hits in; the end of each
// contact's answer is what tells a running search from a completed one.
KSearch *holidaySearch(bool completed)
{
    KNetwork *net = foldersNetwork();
    KSearch *search = net->search()->newSearch(QStringLiteral("holiday"), kFamily);
    for (const QString &path : {QStringLiteral("\\\\hugo\\Holidays\\Crete 2026"),
                                QStringLiteral("\\\\hugo\\Holidays\\Crete 2026\\holiday beach.jpg"),
                                QStringLiteral("\\\\hugo\\Holidays\\Crete 2026\\holiday harbour.jpg"),
                                QStringLiteral("\\\\hugo\\Holidays\\holiday planning.ods"),
                                QStringLiteral("\\\\ines\\Photos\\Summer holiday"),
                                QStringLiteral("\\\\ines\\Photos\\Summer holiday\\holiday video.mp4")})
        search->addItem(path);
    if (completed)
        search->finishSearch();
    return search;
}

} // namespace

void addFoldersPictures(KGallery &gallery)
{
    gallery.add(
        QStringLiteral("folders_contact_folders"), [] { return foldersPage(kHugo, 4); }, 400, listed);
    gallery.add(
        QStringLiteral("folders_contact_folders_details"), [] { return foldersPage(kHugo, 1); }, 400, listed);
    gallery.add(
        QStringLiteral("folders_group_contacts"), [] { return foldersPage(kFamily, 1); }, 400, listed);
    gallery.add(
        QStringLiteral("folders_all_contacts"), [] { return foldersPage(QStringLiteral("folders://-1:All users"), 4); },
        400, listed);
    // Hugo's diary refused a password typed for it: the page says it is shut, not empty
    // (the prompt over it is drawn on its own, as requestpassword_wrong).
    gallery.add(
        QStringLiteral("folders_protected_after_wrong_password"),
        [] {
            KUserAccepted *hugo = contact(foldersNetwork(), 31);
            if (!hugo->share()->childByName(QStringLiteral("Diary"))) {
                KSharedFolder *diary = addFolder(hugo, QStringLiteral("Diary"), 3, 0, 0);
                diary->setPassword(KSharedFolder::protectionText());
            }
            return foldersPage(kHugo + QStringLiteral("/Diary"), 1);
        },
        400,
        [](QWidget *widget) {
            KSharedItem *diary = contact(foldersNetwork(), 31)->share()->childByName(QStringLiteral("Diary"));
            diary->clearFlags(KSharedItem::UpdatingContent);
            emit diary->childrenProtected(KSharedItemModel::TypedPasswordValue);
            // The prompt is a window of its own: it goes without answering.
            qDeleteAll(widget->findChildren<WRequestPassword *>());
            listed(widget);
        });
    gallery.add(QStringLiteral("folders_search_running"), [] { return foldersPage(holidaySearch(false)->path(), 1); });
    gallery.add(QStringLiteral("folders_search_completed"), [] { return foldersPage(holidaySearch(true)->path(), 1); });
    gallery.add(
        QStringLiteral("folders_search_invalid_filter"), [] { return foldersPage(kHugo, 4); }, 600,
        [](QWidget *widget) {
            listed(widget);
            auto *page = static_cast<WFolders *>(widget);
            KValidator::setBeep([] {});
            page->searchField()->setFocus();
            for (const QString &typed : {QStringLiteral("a"), QStringLiteral("/")}) {
                QKeyEvent key(QEvent::KeyPress, typed == QLatin1String("/") ? Qt::Key_Slash : Qt::Key_A, Qt::NoModifier,
                              typed);
                QCoreApplication::sendEvent(page->searchField(), &key);
            }
            QCoreApplication::processEvents();
        });
    gallery.add(QStringLiteral("users_contacts_page_filtered"), [] {
        foldersNetwork();
        auto *page = new WUsers;
        page->resize(620, 360);
        page->setPath(galleryPath(QStringLiteral("users://-1:All users/30:Family")));
        // Invited and blocked users hidden: the choice of this group only.
        page->invitedEntry()->setChecked(false);
        return page;
    });
}
