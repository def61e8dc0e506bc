#pragma once
#include "mainwindow/ui/wpagetab.h"

class KItemModel;
class QAction;
class WLineEdit;
class WToolBar;
class WView;

// The folders page: contacts' shared folders, the folders of every contact of a group or a
// set, and the results of a file search, each in the item browser with the model that fits
// the path; a "Search files" field searches the shown scope and shows the results here.
class WFolders : public WPageTab
{
    Q_OBJECT
public:
    explicit WFolders(QWidget *parent = nullptr);
    ~WFolders() override;

    WLineEdit *searchField() const { return mSearchField; }
    WToolBar *toolBar() const { return mToolBar; }
    QAction *separator() const { return mSeparator; }
    WView *view() const { return mView; }

    // The model a path is shown with: null for a path of another page.
    static KItemModel *createModel(const QString &path);

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void setPath(const QString &path, const QVariant &argument) override;
    void setPath(const QString &path) { setPath(path, QVariant()); }
    void updateActions();
    void searchEditingInvalid();
    void startSearch();

private:
    WLineEdit *mSearchField;
    WToolBar *mToolBar;
    QAction *mSeparator;
    WView *mView;
};
