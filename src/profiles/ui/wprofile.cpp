/*
 * Picks one of three stacked pages by the kind of object a path names, then hands the path on to
 * the user or group page. Other schemes, unknown objects and other kinds leave the page as it was.
 */
#include "profiles/ui/wprofile.h"

#include "core/kobject.h"
#include "network/kcurrentnetwork.h"
#include "profiles/ui/wgroupprofile.h"
#include "profiles/ui/wuserprofile.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

WProfile::WProfile(QWidget *parent)
    : WPageTab(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mStack = new QStackedWidget(this);
    layout->addWidget(mStack);
    mUserProfile = new WUserProfile;
    mGroupProfile = new WGroupProfile;
    mSelectUser = new QLabel(tr("Please select a user"));
    mSelectUser->setAlignment(Qt::AlignCenter);
    mSelectUser->setWordWrap(true);
    // The order sets the indexes that setPath() uses: 0 user, 1 group, 2 the request to select a
    // user. A page put in between would shift them.
    mStack->addWidget(mUserProfile);
    mStack->addWidget(mGroupProfile);
    mStack->addWidget(mSelectUser);
}

void WProfile::setPath(const QString &path, const QVariant &)
{
    if (!path.startsWith(QLatin1String("profile://")))
        return;
    KObject *object = KCurrentNetwork::objectFromPath(path);
    if (!object)
        return;
    switch (object->kind()) {
    case KObject::GROUP:
        mStack->setCurrentIndex(1);
        mGroupProfile->setPath(path);
        break;
    case KObject::USER:
        mStack->setCurrentIndex(0);
        mUserProfile->setPath(path);
        break;
    case KObject::USERSET: mStack->setCurrentIndex(2); break;
    default: break;
    }
}
