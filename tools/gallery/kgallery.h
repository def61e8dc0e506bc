#pragma once
#include <QDomElement>
#include <QList>
#include <QString>
#include <functional>

class KNetwork;
class QWidget;

// The pictures of the gallery: each entry builds one top-level widget, which is shown
// offscreen, given time to settle (animations, fades) and rendered over a plain backdrop.
class KGallery
{
public:
    using Build = std::function<QWidget *()>;
    // Runs after the settling time, right before rendering (states that timers would undo).
    using Prepare = std::function<void(QWidget *)>;

    void add(const QString &name, Build build, int settleMs = 400, Prepare prepare = {});
    QStringList names() const;
    // Drops every entry whose name holds none of the comma-separated parts (pictures looked
    // at again).
    void keepOnly(const QString &parts);
    // Writes <folder>/<name>.png for every entry; returns the number of failures.
    int render(const QString &folder) const;

private:
    struct TEntry
    {
        QString name;
        Build build;
        int settleMs;
        Prepare prepare;
    };
    QList<TEntry> mEntries;
};

// Entries of the widget kit.
void addWidgetKitPictures(KGallery &gallery);
// Item painting, validators' fields, small widgets, line edits, tabs, tab dialog, wizard.
void addKitLeavesPictures(KGallery &gallery);
// The picture label, the sign-in dialog in its states and the sign-out window.
void addSignInPictures(KGallery &gallery);
// The tray pictures with both badges, the tray menu and the shared item actions.
void addActionPictures(KGallery &gallery);
// The deletion and leave questions, the surname, status message and notes dialogs.
void addCommandPictures(KGallery &gallery);
// The account creation, password retrieval and validation e-mail dialogs.
void addAccountPictures(KGallery &gallery);
// The options dialog on each of its pages, signed out and signed in.
void addOptionsPictures(KGallery &gallery);
// The answers to invitations in their variants and states, and the group pickers.
void addInvitationPictures(KGallery &gallery);
// The group editor for new and existing categories and communities, on each page.
void addGroupPictures(KGallery &gallery);
// The invitation wizard and the community-joining wizard on every page, with results,
// disabled rows and final texts. Last: it adds users and groups to the gallery's network.
void addWizardPictures(KGallery &gallery);
// The avatar widget in its states, and the sign-in and sign-out windows with an avatar.
void addAvatarPictures(KGallery &gallery);
// The list, tree and header views and the browser's drag picture.
void addViewPictures(KGallery &gallery);
// The object page for each kind of object, the title box's states and the news page.
void addPagePictures(KGallery &gallery);
// The stand-in website on loopback, answered inside the gallery (started on first use).
QString gallerySiteUrl();

// The gallery's one network, signed in as alice (id 1) or signed out.
KNetwork *galleryNetwork(bool signedIn);
// The root element of an XML text, its document kept for the whole run.
QDomElement galleryXml(const QString &xml);
// The name the program gives a fixed set of users (-1 all, -2 unconnected, -3 banned, -4
// received invitations), in the language the gallery draws in.
QString gallerySetName(int id);
// A page path whose fixed sets are named as the program names them ("users://-1:All
// users/12:Friends" in French is "users://-1:Tous les utilisateurs/12:Friends").
QString galleryPath(const QString &path);
// The item browser over users of every kind in its four modes, its details pane for none,
// one and several selected users, and the transfer progress page.
void addBrowserPictures(KGallery &gallery);
// The main window: navigation bar and breadcrumb, status bar states, the whole window,
// About and the licence.
void addMainWindowPictures(KGallery &gallery);
// The transfers page with a transfer of every state, under each of its three filters.
void addTrafficPictures(KGallery &gallery);
// The My Network pane over a seeded network: searching, renaming in place, a drag over a group.
void addNetworkPictures(KGallery &gallery);
// The overwrite question, the shutdown count-down and the bulk transfer actions.
void addTransferDialogPictures(KGallery &gallery);
// The folders page over two contacts' shares: their folders, a group, all contacts, a
// search running and completed, the refused character's balloon; the contacts page filtered.
void addFoldersPictures(KGallery &gallery);
// The share views over my folders: icon modes with thumbnails, overlays, badges and stars,
// the details mode, a narrow rating column and the rename balloon.
void addSharesPictures(KGallery &gallery);
// The customization dialog for one item and for several, the link dialog and the
// rich-text input.
void addCustomizePictures(KGallery &gallery);
// The shared-folder editor: a new folder while its subfolders are read and on each page,
// an edited one on each page, a missing source, a red count, the reading of a new folder,
// and the caption of "Upload files".
void addSharedFolderPictures(KGallery &gallery);
// The profile page for each kind of user, a category and a quorl, the My profile dialog on
// each tab, loading and failed, the password dialog with its balloons, the notifications page.
void addProfilePictures(KGallery &gallery);
// The chat page on the public, a group and a private chat, its history link, bell and
// held lines, the recommendation question, and the options' chat tab.
void addChatPictures(KGallery &gallery);
// My folder of pictures in large icons with the thumbnails the registry made (photos, a
// comic book, a folder with folder.jpg and one without), and the details of a picture.
void addThumbnailPictures(KGallery &gallery);
// The blog view on my blog (empty, the list, a ticket with comments) and on contacts'
// (a list, a ticket, not connected), the blog list of a group and of all, and the ticket
// and comment editors.
void addBlogPictures(KGallery &gallery);
// The question shown when no player for AVI, DivX and MKV video is installed.
void addMediaPictures(KGallery &gallery);
