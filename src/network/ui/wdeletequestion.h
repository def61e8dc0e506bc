#pragma once
#include "network/commands/kcommandprompts.h"
#include "widgets/wdialog.h"

class QCheckBox;
class QLabel;

// The question before objects are deleted: Yes or No (the default), and for users who
// are not blocked yet a box to block them too.
class WDeleteQuestion : public WDialog
{
    Q_OBJECT
public:
    explicit WDeleteQuestion(const TDeleteQuestion &question, QWidget *parent = nullptr);

    QLabel *textLabel() const { return mText; }
    // Null when the question offers no ban.
    QCheckBox *banBox() const { return mBan; }

    // Asks and waits for the answer.
    static TDeleteAnswer ask(const TDeleteQuestion &question, QWidget *parent);

private:
    QLabel *mText = nullptr;
    QCheckBox *mBan = nullptr;
};
