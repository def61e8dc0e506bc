/*
 * Keeps a tool bar in step with the actions of one shown object, above a scrolling column. A
 * change of the object's actions runs through updateActions() and refreshActions() to
 * setActions(), which alters the buttons that differ. A click goes the other way, through
 * invokeDoAction() to doAction(), with the id taken from the button's data. The object sits in a
 * guarded pointer: once deleted it reads as null, which gives an empty list and no action.
 */
#include "profiles/ui/wobjectprofile.h"

#include "core/kactionlist.h"
#include "core/kobject.h"
#include "profiles/ui/wgradbg.h"
#include "widgets/wprogress.h"
#include "widgets/wtoolbar.h"

#include <QAction>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

WObjectProfile::WObjectProfile(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mToolBar = new WToolBar(this);
    layout->addWidget(mToolBar);
    connect(mToolBar, &QToolBar::actionTriggered, this, &WObjectProfile::invokeDoAction);

    mScroll = new QScrollArea(this);
    mScroll->setFrameStyle(0);
    mScroll->setWidgetResizable(true);
    layout->addWidget(mScroll);

    auto *background = new WGradBg;
    mContentLayout = new QVBoxLayout(background);
    mContentLayout->setContentsMargins(12, 12, 12, 12);
    mContentLayout->setSpacing(7);
    mNotice = new QLabel;
    // What the notice quotes comes from other users: never markup.
    mNotice->setTextFormat(Qt::PlainText);
    mNotice->setWordWrap(true);
    QFont font = mNotice->font();
    font.setBold(true);
    font.setPointSize(11);
    mNotice->setFont(font);
    QPalette palette = mNotice->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 128, 128, 255));
    mNotice->setPalette(palette);
    mNotice->hide();
    mContentLayout->addWidget(mNotice);
    mScroll->setWidget(background);

    // In no layout, so it takes no room in the column and does not scroll with it.
    mProgress = new WProgress(mScroll);
    mProgress->hide();
}

WObjectProfile::~WObjectProfile() = default;

void WObjectProfile::setObject(KObject *object)
{
    // Without this, a former object would still refresh the bar, and setting the same object twice
    // would connect it twice.
    if (mObject)
        disconnect(mObject, &KItem::actionsChanged, this, &WObjectProfile::updateActions);
    mObject = object;
    if (mObject)
        connect(mObject, &KItem::actionsChanged, this, &WObjectProfile::updateActions);
}

void WObjectProfile::setNotice(const QString &text)
{
    mNotice->setText(text);
}

void WObjectProfile::setNoticeVisible(bool visible)
{
    mNotice->setVisible(visible);
}

void WObjectProfile::updateActions()
{
    refreshActions();
}

void WObjectProfile::refreshActions()
{
    setActions(mObject ? mObject->actions() : QList<int>());
}

void WObjectProfile::setActions(const QList<int> &actionIds)
{
    // Shrinks to the ids that still need a button. With buttons 3 and 5 and ids 5 and 9, button 3
    // is deleted, 5 is struck off and 9 is added.
    QList<int> wanted = actionIds;
    const QList<QAction *> actions = mToolBar->actions();
    for (QAction *action : actions) {
        bool ok = false;
        const int id = action->data().toInt(&ok);
        // Entries without a positive number as data, such as separators, stay in the bar.
        if (!ok || id <= 0)
            continue;
        if (wanted.removeOne(id))
            continue;
        mToolBar->removeAction(action);
        delete action;
    }
    KActionList *list = KActionList::instance();
    for (int id : std::as_const(wanted)) {
        QAction *action = list ? list->cloneAction(id, this) : nullptr;
        if (action)
            mToolBar->addAction(action);
    }
}

void WObjectProfile::doAction(int actionId)
{
    // Asked again at the click, as the object may have gone or dropped the action since.
    if (mObject && mObject->hasAction(actionId))
        mObject->execAction(actionId, this);
}

void WObjectProfile::invokeDoAction(QAction *action)
{
    if (action)
        doAction(action->data().toInt());
}
