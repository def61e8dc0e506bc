#pragma once
#include "shares/kshareprompts.h"

class QFileDialog;

// The windows of the share models: the question box, in-place renaming, the customization
// and downloads dialogs, the shared-folder editor, and the choice and password prompt of
// files pushed into a contact's folder.
namespace WSharePrompts {
TSharePrompts prompts();
void install();
// "Upload files": the files chosen in the dialog below are pushed into the folder.
void uploadFiles(KSharedItem *destination, QWidget *parent);
// The file dialog of "Upload files", not shown.
QFileDialog *uploadDialog(KSharedItem *destination, QWidget *parent);
}
