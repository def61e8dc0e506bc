#pragma once
#include "network/commands/kcommandprompts.h"
#include "network/commands/kservercommand.h"

#include <QPointer>

class KObject;
class KUser;
class QWidget;

// "ChangeStatusText": my status message (my own id) or my notes on a contact (its id).
// One command per edit; it deletes itself once done.
class KCmdChangeStatusText : public KServerCommand
{
    Q_OBJECT
public:
    explicit KCmdChangeStatusText(KObject *object);
    ~KCmdChangeStatusText() override;

    KObject *object() const { return mObject; }
    void setView(QWidget *view);

    static void editMyStatusText(QWidget *parent);
    static void editComments(KUser *user, QWidget *parent);
    static TTextEdit statusTextEdit(KObject *me);
    static TTextEdit commentsEdit(KUser *user);

    static constexpr qint32 MaxTextLength = 256;

public slots:
    void startChangeText(const QString &text);
    void changeDone();

private:
    static void edit(KObject *object, const TTextEdit &edit, QWidget *parent);

    QPointer<KObject> mObject;
    QPointer<QObject> mView;
};
