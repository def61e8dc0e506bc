#pragma once
#include "mainwindow/ui/wpagetab.h"

class QAction;
class QUrl;
class WProgress;
class WToolBar;
class WWebView;

// The "news" page: the website's news in a web view with Back and Forward, a
// "Loading..." overlay and a grey "Not available" when the load fails. A clicked link
// never opens inside: it leaves through the link opener.
class WNews : public WPageTab
{
    Q_OBJECT
public:
    explicit WNews(QWidget *parent = nullptr);
    ~WNews() override;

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

private:
    QAction *mBackAction = nullptr;
    QAction *mForwardAction = nullptr;
    WToolBar *mToolBar = nullptr;
    WWebView *mView = nullptr;
    WProgress *mProgress = nullptr;
};
