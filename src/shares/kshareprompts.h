#pragma once
#include <QList>
#include <QModelIndex>
#include <QString>

#include "transfers/trequestpasswordfile.h"

#include <functional>

class KSharedFolderMe;
class KSharedItem;
class QWidget;

// How the share models ask and open windows: the windows install these once (the logic
// has no window of its own). Without a question nothing is asked, which reads as No.
// An action whose window is not installed is not offered.
struct TSharePrompts
{
    // Modal: a yes-or-no question (No preselected) whose title is plain text and text
    // rich text; true for Yes.
    std::function<bool(const QString &title, const QString &text, QWidget *parent)> ask;
    // In-place editing of a row's name in the view that shows it.
    std::function<void(QWidget *view, const QModelIndex &index)> editName;
    // The customization dialog for these items ("Customize").
    std::function<void(const QList<KSharedItem *> &items, QWidget *parent)> customize;
    // The downloads dialog for these items ("Start download").
    std::function<void(const QList<KSharedItem *> &items, QWidget *parent)> startDownloads;
    // The shared-folder editor: on one of my folders ("Modify shared folder"), and for a
    // new folder ("Share new folder").
    std::function<void(KSharedFolderMe *folder, QWidget *parent)> editFolder;
    std::function<void(QWidget *parent)> shareNewFolder;
    // Files chosen and pushed into a contact's folder ("Upload files").
    std::function<void(KSharedItem *destination, QWidget *parent)> uploadFiles;
    // The editor for a new share of a folder dropped on my list of shared folders.
    std::function<void(const QString &path)> shareFolder;
    // The password prompt of a contact's protected folder for files dropped on its row:
    // accepted, it pushes them (KAbstractSharedItemModel::uploadItems); refused, nothing.
    std::function<void(const QList<TRequestPasswordFile> &files, const QString &destination)> requestPushPassword;
};

namespace KSharePrompts {
void install(const TSharePrompts &prompts);
const TSharePrompts &prompts();
bool ask(const QString &title, const QString &text, QWidget *parent);
}
