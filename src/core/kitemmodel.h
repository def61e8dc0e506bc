#pragma once
#include "core/kitemroles.h"

#include <QAbstractItemModel>
#include <QList>
#include <QModelIndexList>
#include <QString>
#include <QVariant>

class KItem;
class QAction;
class QWidget;

// Base of every model the item browser shows (users, sets, shared items, search results,
// transfers, blogs): the navigation path it shows, its requests to the window, the actions
// of a selected row, and the two forms of a share path: "folders://set/group/user/a/b"
// and "\\user\a\b". A row's item is its ItemRole data, so the indexes given may be those
// of a proxy over the model.
class KItemModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit KItemModel(QObject *parent = nullptr);
    ~KItemModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // What applies to the shown root while nothing is selected.
    virtual QList<QAction *> rootActions();
    // The program-wide actions of the item of exactly one selected row, in the item's
    // order; nothing for any other selection.
    virtual QList<QAction *> actions(const QModelIndexList &selected);
    // Runs one action on the item of exactly one selected row, when it offers it.
    virtual bool execAction(int id, const QModelIndexList &selected, QWidget *view);
    virtual QModelIndex indexOfObject(QObject *object) const;

    QString currentPath() const { return mCurrentPath; }
    void setCurrentPath(const QString &path) { mCurrentPath = path; }

    // "folders://set/group/id:name/a/b" to "\\name\a\b"; empty unless the path is a
    // folders path whose third segment is a user the signed-in network knows.
    static QString networkPath(const QString &folderPath);
    // Back from "\\name\a\b", keeping the set and group this model shows when it shows a
    // folders path; empty for a name that is neither me nor a contact, or a contact in no
    // group.
    QString folderPath(const QString &networkPath) const;
    // Both path forms are the navigation's knowledge (mainwindow/navigationpaths), which
    // the ground cannot include: the network installs it when it is made, and before that
    // both translate to nothing.
    struct TPathTranslation
    {
        QString (*networkPath)(const QString &folderPath) = nullptr;
        QString (*folderPath)(const QString &networkPath, const QString &shownPath) = nullptr;
    };
    static void setPathTranslation(const TPathTranslation &translation);

    // The item a row shows, null for none.
    static KItem *itemOf(const QModelIndex &index);

signals:
    void actionsChanged(const QModelIndex &index);
    void pathRequested(const QString &path, const QVariant &argument = QVariant());
    void selectRequested(const QString &name);
    // The network form of a protected folder's path; code 0 asks first, another code
    // says the password given was wrong.
    void passwordRequested(const QString &path, qint32 code);
    // The shown root changed (what it offers, its protection, its name): the windows look
    // at it again and repaint. dataChanged names rows alone: an invalid index in it is
    // no row, which a view or proxy is entitled to mishandle.
    void rootChanged();

public slots:
    virtual void setPath(const QString &path, const QVariant &argument = QVariant());
    // Emits rootChanged.
    void updateRoot();
    void emit_actionsChanged(KItem *item);

protected:
    // An index only inside rowCount and columnCount: asking past the end gives an invalid
    // index, never a pointer read out of range.
    QModelIndex checkedIndex(int row, int column, const QModelIndex &parent, void *pointer) const;

private:
    QString mCurrentPath;
    static TPathTranslation sPathTranslation;
};
