#pragma once
#include "users/kuser.h"

// A user I invited who has not accepted yet; the invitation may have been refused.
class KUserInvited : public KUser
{
    Q_OBJECT
public:
    KUserInvited(KNetwork *network, int id);

    bool isRefused() const { return mRefused; }
    void setRefused(bool refused);
    QString message() const { return mMessage; }
    void setMessage(const QString &message);

    QIcon icon() const override;
    QList<qint32> actions() const override;
    bool execAction(int id, QWidget *view) override;
    QString subTitle() const override;
    void updateFromXml(const QDomElement &element) override;

signals:
    void messageModified();

private:
    bool mRefused = false;
    QString mMessage;
};
