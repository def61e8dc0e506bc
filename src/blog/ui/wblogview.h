#pragma once
#include <QPointer>
#include <QWidget>

#include <memory>

class KBlogModel;
class KObject;
class QAction;
class QSortFilterProxyModel;
class WToolBar;
class WTreeView;

// The blog list of a group or a user set: one row per connected contact (of the group, or
// of all), with his last post, his name and his blog's last change. A double click goes to
// his blog.
class WBlogView : public QWidget
{
    Q_OBJECT
public:
    explicit WBlogView(QWidget *parent = nullptr);
    ~WBlogView() override;

    void setPath(const QString &path);
    void restoreState();

    KBlogModel *model() const { return mModel.get(); }
    QSortFilterProxyModel *proxy() const { return mProxy; }
    WTreeView *view() const { return mView; }
    WToolBar *toolBar() const { return mToolBar; }
    KObject *object() const { return mObject; }

    static constexpr const char *StateKey = "blog/WBlogViewState";

signals:
    void pathRequested(const QString &path);

public slots:
    void saveState();
    void indexDoubleClicked(const QModelIndex &index);

private:
    void followHeader(bool follow);

    WToolBar *mToolBar = nullptr;
    WTreeView *mView = nullptr;
    std::unique_ptr<KBlogModel> mModel;
    QSortFilterProxyModel *mProxy = nullptr;
    QPointer<KObject> mObject;
};
