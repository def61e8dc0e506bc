/*
 * Asks which local files to send into a contact's folder and passes the choice on; one function
 * builds the dialog, the other runs it, reads it and deletes it.
 */
#include "shares/ui/wshareprompts.h"

#include "shares/kabstractshareditemmodel.h"
#include "shares/kshareditem.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>

QFileDialog *WSharePrompts::uploadDialog(KSharedItem *destination, QWidget *parent)
{
    auto *dialog = new QFileDialog(parent,
                                   QCoreApplication::translate("WSharePrompts", "Choose files to upload in %1")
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
    // exec() runs an event loop of its own, in which the parent may be destroyed and the dialog
    // with it. The guarded pointer is then null and the file list stays empty.
    QPointer<QFileDialog> dialog = uploadDialog(destination, parent);
    const bool chosen = dialog->exec() == QDialog::Accepted;
    const QStringList files = dialog ? dialog->selectedFiles() : QStringList();
    delete dialog;
    if (chosen && !files.isEmpty())
        KAbstractSharedItemModel::uploadFiles(files, path, QString());
}
