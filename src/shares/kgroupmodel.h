#pragma once
#include "users/kgroup.h"
#include "shares/kusersetmodel.h"

#include <QPointer>

// The connected members of one group with their shares, as the folders page shows a group;
// "Parent folder" goes one level up. The group is guarded: when the group list is about to
// delete it, the model empties itself.
class KGroupModel : public KUserSetModel
{
    Q_OBJECT
public:
    explicit KGroupModel(QObject *parent = nullptr);
    ~KGroupModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QList<QAction *> rootActions() override;
    bool execAction(int id, const QModelIndexList &selected, QWidget *view) override;

    KGroup *group() const { return mGroup; }

public slots:
    void setPath(const QString &path, const QVariant &argument = QVariant()) override;
    void emit_selectRequested(const QString &name);

private:
    void dropGroup();

    QPointer<KGroup> mGroup;
};
