#pragma once
#include "mainwindow/ui/wpagetab.h"

class QStackedWidget;
class WBlogView;
class WUserBlog;

// The page "blog": a user's blog (WUserBlog), or the blog list of a group or a user set
// (WBlogView).
class WBlog : public WPageTab
{
    Q_OBJECT
public:
    enum EPage {
        UserBlogPage = 0,
        BlogListPage = 1
    };

    explicit WBlog(QWidget *parent = nullptr);
    ~WBlog() override;

    QStackedWidget *stack() const { return mStack; }
    WUserBlog *userBlog() const { return mUserBlog; }
    WBlogView *blogView() const { return mBlogView; }

public slots:
    void setPath(const QString &path, const QVariant &argument = QVariant()) override;

private:
    QStackedWidget *mStack;
    WUserBlog *mUserBlog;
    WBlogView *mBlogView;
};
