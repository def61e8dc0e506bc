#pragma once
#include "core/kitem.h"

#include <QByteArray>

// An item of the server's object model: a kind, a busy state while a server command
// works on it, an avatar version and whether it belongs to the signed-in user.
class KObject : public KItem
{
    Q_OBJECT
public:
    // Kinds of the central server's objects; their names are also the server's
    // "types" words and, in lower case, the drag format "kobject/<kind>".
    enum EObjectType {
        GROUP = 0,
        USER = 1,
        CHATMESSAGE = 2,
        BLOGTICKET = 3,
        USERSET = 4,
        UNKNOWN = 5
    };
    Q_ENUM(EObjectType)

    KObject(EObjectType kind, qint32 id, QObject *parent = nullptr);

    EObjectType kind() const { return static_cast<EObjectType>(mKind); }

    bool isBusy() const { return mBusy != 0; }
    int busyState() const { return mBusy; }
    void setBusy(int state);
    void clearBusy();

    qint32 avatarVersion() const { return mAvatarVersion; }
    void setAvatarVersion(qint32 version);

    bool isMine() const { return mMine; }
    void setMine(bool mine) { mMine = mine; }

    void requestUpdate();

    QIcon icon() const override;
    QString filePath() const override;
    QString mimeType() const override;

    virtual QByteArray avatarData(bool *pending = nullptr) = 0;
    virtual bool isRenamable() const;
    virtual void setName(const QString &name);
    virtual QString title() const;
    virtual QString subTitle() const;
    virtual QString statusText() const;

    static QString busyText(int state);
    static QString kindName(int kind);
    static QString kindMimeType(int kind);

signals:
    void modified();
    void avatarDataChanged();
    void avatarVersionChanged(qint32 version);

public slots:
    void emit_modified() override;

private:
    int mKind;
    int mBusy = 0;
    qint32 mAvatarVersion = 0;
    bool mMine = false;
};

using EObjectType = KObject::EObjectType;
