#include "shares/ui/wshareprompts.h"

#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "shares/kabstractshareditemmodel.h"
#include "shares/kshareditem.h"
#include "shares/ui/wsharedfolderedit.h"
#include "shares/ui/wshareditemedit.h"
#include "transfers/ui/wcreatedownloads.h"
#include "widgets/wrequestpassword.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace {
QWidget *mainWindow()
{
    KNetwork *network = KMainServices::currentNetwork();
    return network ? network->mainWindowWidget() : nullptr;
}
} // namespace

QFileDialog *WSharePrompts::uploadDialog(KSharedItem *destination, QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, QCoreApplication::translate("WSharePrompts", "Choose files to upload in %1")
                                               .arg(destination ? destination->displayName() : QString()));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    return dialog;
}

void WSharePrompts::uploadFiles(KSharedItem *destination, QWidget *parent)
{
    if (!destination)
        return;
    // The folder may go while the dialog is open: its path is taken now and looked up again.
    const QString path = destination->filePath();
    QPointer<QFileDialog> dialog = uploadDialog(destination, parent);
    const bool chosen = dialog->exec() == QDialog::Accepted;
    const QStringList files = dialog ? dialog->selectedFiles() : QStringList();
    delete dialog;
    if (chosen && !files.isEmpty())
        KAbstractSharedItemModel::uploadFiles(files, path, QString());
}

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
    p.editFolder = [](KSharedFolderMe *folder, QWidget *parent) { WSharedFolderEdit::editFolder(folder, parent); };
    p.shareNewFolder = [](QWidget *parent) { WSharedFolderEdit::shareNewFolder(parent); };
    p.shareFolder = [](const QString &path) { WSharedFolderEdit::shareFolder(path, mainWindow()); };
    p.uploadFiles = &WSharePrompts::uploadFiles;
    p.requestPushPassword = [](const QList<TRequestPasswordFile> &files, const QString &destination) {
        WRequestPassword *prompt = WRequestPassword::showRequest(files, destination, 0, nullptr);
        QObject::connect(prompt,
                         qOverload<const QList<TRequestPasswordFile> &, const QString &, const QString &, qint32>(
                             &WRequestPassword::passwordAccepted),
                         [](const QList<TRequestPasswordFile> &accepted, const QString &path, const QString &password,
                            qint32) { KAbstractSharedItemModel::uploadItems(accepted, path, password); });
    };
    return p;
}

void WSharePrompts::install()
{
    KSharePrompts::install(prompts());
}
