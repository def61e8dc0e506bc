#include "shares/ui/wshareprompts.h"

#include "shares/ui/wshareditemedit.h"
#include "transfers/ui/wcreatedownloads.h"

#include <QAbstractItemView>
#include <QMessageBox>

TSharePrompts WSharePrompts::prompts()
{
    TSharePrompts p;
    p.ask = [](const QString &title, const QString &text, QWidget *parent) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
        box.setTextFormat(Qt::RichText);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    p.editName = [](QWidget *view, const QModelIndex &index) {
        if (auto *itemView = qobject_cast<QAbstractItemView *>(view))
            itemView->edit(index);
    };
    p.customize = [](const QList<KSharedItem *> &items, QWidget *parent) { WSharedItemEdit::open(items, parent); };
    p.startDownloads = [](const QList<KSharedItem *> &items, QWidget *parent) {
        WCreateDownloads::createDownloads(items, parent);
    };
    // TODO(WSharedFolderEdit): the shared-folder editor ("Modify shared folder", "Share new folder").
    // TODO(KAbstractSharedItemModel): uploads of chosen or dropped files ("Upload files").
    return p;
}

void WSharePrompts::install()
{
    KSharePrompts::install(prompts());
}
