#pragma once
class KSharedItem;
class QFileDialog;
class QWidget;

// The "Upload files" choice of files pushed into a contact's folder (the windows'
// KSharePrompts::uploadFiles).
namespace WSharePrompts {
// "Upload files": the files chosen in the dialog below are pushed into the folder.
void uploadFiles(KSharedItem *destination, QWidget *parent);
// The file dialog of "Upload files", not shown.
QFileDialog *uploadDialog(KSharedItem *destination, QWidget *parent);
}
