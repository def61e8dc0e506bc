#pragma once
#include "mainwindow/ui/wpagetab.h"

#include <QUrl>

class QAction;
class QVBoxLayout;
class WProgress;
class WToolBar;
class WWebView;

// The "news" page: the website's news in a web view with Back and Forward, a
// "Loading..." overlay and a grey "Not available" when the load fails. A clicked link
// never opens inside: it leaves through the link opener. The web engine is large: the
// view, its tool bar and overlay are made when the page is first shown, and a page never
// shown never loads anything.
class WNews : public WPageTab
{
    Q_OBJECT
public:
    explicit WNews(QWidget *parent = nullptr);
    ~WNews() override;

    // Null until the page is first shown.
    WWebView *view() const { return mView; }
    WProgress *progress() const { return mProgress; }
    WToolBar *toolBar() const { return mToolBar; }
    QAction *backAction() const { return mBackAction; }
    QAction *forwardAction() const { return mForwardAction; }

public slots:
    // The page ignores paths.
    void setPath(const QString &path, const QVariant &argument = QVariant()) override;
    void reload();
    void displayError(bool ok);
    void openLink(const QUrl &url);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createView();

    // The address is taken when the page is made and on each reload: the website the
    // settings named then, who was signed in then.
    QUrl mUrl;
    QVBoxLayout *mLayout = nullptr;
    QAction *mBackAction = nullptr;
    QAction *mForwardAction = nullptr;
    WToolBar *mToolBar = nullptr;
    WWebView *mView = nullptr;
    WProgress *mProgress = nullptr;
};
