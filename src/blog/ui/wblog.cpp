/*
 * Keeps two pages in one stack and lets the kind of the object behind a path choose between them:
 * a user leads to the single blog, a group or user set to the list. The pages never switch the
 * stack themselves: a click in either goes out as pathRequested, and the page changes when a path
 * comes in through setPath.
 */
#include "blog/ui/wblog.h"

#include "blog/ui/wblogview.h"
#include "blog/ui/wuserblog.h"
#include "core/kobject.h"
#include "network/kcurrentnetwork.h"

#include <QStackedWidget>
#include <QVBoxLayout>

WBlog::WBlog(QWidget *parent)
    : WPageTab(parent)
    , mStack(new QStackedWidget(this))
    , mUserBlog(new WUserBlog)
    , mBlogView(new WBlogView)
{
    // The order of these two calls fixes the stack indexes: first UserBlogPage (0), then
    // BlogListPage (1).
    mStack->addWidget(mUserBlog);
    mStack->addWidget(mBlogView);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mStack);
    connect(mUserBlog, &WUserBlog::urlRequested, this, [this](const QString &path) { emit pathRequested(path); });
    connect(mBlogView, &WBlogView::pathRequested, this, [this](const QString &path) { emit pathRequested(path); });
}

WBlog::~WBlog() = default;

void WBlog::setPath(const QString &path, const QVariant &argument)
{
    Q_UNUSED(argument)
    if (!path.startsWith(QLatin1String("blog://")))
        return;
    KObject *object = KCurrentNetwork::objectFromPath(path);
    if (!object)
        return;
    switch (object->kind()) {
    case KObject::USER:
        mStack->setCurrentIndex(UserBlogPage);
        mUserBlog->setPath(path);
        break;
    case KObject::GROUP:
    case KObject::USERSET:
        mStack->setCurrentIndex(BlogListPage);
        mBlogView->setPath(path);
        break;
    default: break;
    }
}
