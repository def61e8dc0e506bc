#include "transfers/ui/wtrafficprompts.h"

#include "widgets/wrequestpassword.h"

#include <QMessageBox>

TTrafficPrompts WTrafficPrompts::prompts()
{
    TTrafficPrompts p;
    p.confirm = [](const QString &title, const QString &text, QWidget *parent) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
        box.setTextFormat(Qt::RichText);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    p.requestPassword = [](const QString &path, qint32 code, QWidget *parent) -> QObject * {
        return WRequestPassword::showRequest(path, code, parent);
    };
    // TODO(WProgressTraffics): p.bulk runs the bulk actions in slices behind its dialog.
    return p;
}

void WTrafficPrompts::install()
{
    KTrafficItemModel::setPrompts(prompts());
}
