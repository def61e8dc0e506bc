#pragma once
#include "core/kactionid.h"
#include "core/kitemroles.h"
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QVariant>

class KThumbnail;
class QWidget;

// Base of every row an item view shows: users, sets, groups, shared items, transfers.
// The name is the QObject object name, except where a kind keeps it itself (shared items:
// an object name costs every object a block of its own, and a share holds many thousands).
class KItem : public QObject
{
    Q_OBJECT
public:
    KItem(qint32 id, QObject *parent = nullptr);
    ~KItem() override;

    qint32 id() const { return mId; }
    void setId(qint32 id) { mId = id; }
    QString name() const { return mOwnName ? mName : objectName(); }

    bool hasThumbnail() const { return mHasThumbnail; }
    void setHasThumbnail(bool has) { mHasThumbnail = has; }
    KThumbnail *thumbnail();
    // The thumbnail object when one was made, without making one.
    KThumbnail *thumbnailObject() const;
    QPixmap thumbnailPixmap();

    bool hasAction(qint32 id) const { return actions().contains(id); }

    virtual QIcon icon() const = 0;
    virtual QString filePath() const = 0;
    virtual QVariant data(int role) const;
    virtual QList<qint32> actions() const;
    virtual bool execAction(int id, QWidget *view);
    virtual QString mimeType() const;
    virtual KThumbnail *createThumbnail();
    virtual QString thumbnailKey() const;

    // Thumbnails fit into this square.
    static QSize thumbnailSize() { return QSize(81, 81); }

signals:
    void actionsChanged(KItem *item);

public slots:
    virtual void emit_modified() = 0;
    void clearThumbnail();

protected:
    // The name kept by the item instead of the object name.
    void setItemName(const QString &name)
    {
        mName = name;
        mOwnName = true;
    }

private:
    void setThumbnailObject(KThumbnail *thumbnail);

    // The name first and the flags in bits: an item's subclass puts its own small fields
    // in the byte left over, and a share holds its files by the hundred thousand.
    QString mName;
    qint32 mId;
    bool mHasThumbnail : 1;
    bool mOwnName : 1;
    // A thumbnail object is held, in a table beside the items: few items ever make one,
    // and a share holds many thousands.
    bool mThumbnailHeld : 1;
};
