#pragma once
#include "users/kuser.h"

// A user who invites me.
class KUserInviteMe : public KUser
{
    Q_OBJECT
public:
    KUserInviteMe(KNetwork *network, int id);

    QString message() const { return mMessage; }
    void setMessage(const QString &message);
    bool isLimitReached() const { return mLimitReached; }
    void setLimitReached(bool reached);

    QIcon icon() const override;
    QList<qint32> actions() const override;
    bool execAction(int id, QWidget *view) override;
    void updateFromXml(const QDomElement &element) override;

    // The invitation message with the server's automatic keys in readable form.
    static QString readMessage(const QString &text, const char *context);

signals:
    void messageModified();

private:
    QString mMessage;
    bool mLimitReached = false;
};
