/*
 * Connects the transfer model's questions to real windows: each callback opens one when the model
 * calls it, and install() hands the set to the model.
 */
#include "transfers/ui/wtrafficprompts.h"

#include "transfers/ui/wprogresstraffics.h"
#include "widgets/wrequestpassword.h"

#include <QMessageBox>

TTrafficPrompts WTrafficPrompts::prompts()
{
    TTrafficPrompts p;
    p.confirm = [](const QString &title, const QString &text, QWidget *parent) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
        box.setTextFormat(Qt::RichText);
        // Escape counts as No too, so only an explicit Yes confirms.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    p.requestPassword = [](const QString &path, qint32 code, QWidget *parent) -> QObject * {
        return WRequestPassword::showRequest(path, code, parent);
    };
    p.bulk = [](qint32 action, const QList<KTrafficItem *> &items, QWidget *parent) {
        WProgressTraffics::create(action, items, parent);
    };
    return p;
}

// Must run before the model asks its first question.
void WTrafficPrompts::install()
{
    KTrafficItemModel::setPrompts(prompts());
}
