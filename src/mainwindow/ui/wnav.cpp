/*
 * Turns back, forward and breadcrumb clicks into signals and goes nowhere by itself. Two actions
 * carry the tool tips and shortcuts, and the two buttons are built on them. A history change runs
 * updateActions, which asks the history what is possible and sets actions and buttons to match.
 * The history is used without a null check, so one must be given and must outlive the calls to
 * updateActions.
 */
#include "mainwindow/ui/wnav.h"

#include "core/pngpicture.h"
#include "mainwindow/knavhistory.h"
#include "mainwindow/ui/wpath.h"
#include "widgets/wbarbutton.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>

WNav::WNav(KNavHistory *history, QWidget *parent)
    : QWidget(parent)
    , mHistory(history)
    , mBackAction(new QAction(pngIcon(QStringLiteral(":/actions/back.png")), QString(), this))
    , mForwardAction(new QAction(pngIcon(QStringLiteral(":/actions/forward.png")), QString(), this))
{
    mBackAction->setToolTip(tr("Back"));
    mBackAction->setShortcut(QKeySequence::Back);
    mForwardAction->setToolTip(tr("Forward"));
    mForwardAction->setShortcut(QKeySequence::Forward);
    // The shortcuts work anywhere in the window.
    addAction(mBackAction);
    addAction(mForwardAction);
    mBackButton = new WBarButton(mBackAction, WBarButton::ROUNDED_LEFT | WBarButton::HOVER_SEPARATOR_RIGHT, this);
    mForwardButton =
        new WBarButton(mForwardAction, WBarButton::SEPARATOR_RIGHT | WBarButton::HOVER_SEPARATOR_LEFT, this);
    mPathView = new WPath(this);

    connect(mHistory, &KNavHistory::historyChanged, this, &WNav::updateActions);
    connect(mBackAction, &QAction::triggered, this, &WNav::backRequested);
    connect(mForwardAction, &QAction::triggered, this, &WNav::forwardRequested);
    connect(mPathView, &WPath::pathRequested, this, &WNav::pathRequested);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(mBackButton);
    layout->addWidget(mForwardButton);
    layout->addWidget(mPathView);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The history may already hold entries, and no change signal comes for those. This stands last
    // because updateActions sets the buttons too.
    updateActions();
}

WNav::~WNav() = default;

void WNav::setPath(const QString &path)
{
    mPathView->setPath(path);
}

void WNav::updateActions()
{
    mBackAction->setEnabled(mHistory->canGoBack());
    mForwardAction->setEnabled(mHistory->canGoForward());
    mBackButton->setEnabled(mBackAction->isEnabled());
    mForwardButton->setEnabled(mForwardAction->isEnabled());
}

void WNav::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(176, 176, 176));
    painter.setBrush(Qt::white);
    // The half pixel shift puts the one pixel pen on whole pixels: a bar of 200 by 30 gets an
    // outline from 0.5, 0.5 to 199.5, 29.5, which fills column 199 and row 29 instead of being cut
    // off.
    painter.drawRoundedRect(QRectF(rect()).translated(0.5, 0.5).adjusted(0, 0, -1, -1), 4.5, 4.5);
}
