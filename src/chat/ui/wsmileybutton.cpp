/*
 * Opens a pop-up grid of pictures from a checkable button and passes the chosen picture on as
 * shortcutSelected. Each opening creates a new menu, which shows itself from its constructor and
 * deletes itself once closed; its destroyed signal then unchecks the button. The grid is first
 * filled with blank cells, so that its size is known at once, and a timer then loads the pictures.
 * Each cell keeps its picture's name in Qt::UserRole, and that string is what the signals carry.
 */
#include "chat/ui/wsmileybutton.h"

#include "chat/kchatshortcuts.h"
#include "chat/knetworkchat.h"
#include "chat/ui/wchatshortcuts.h"
#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QListWidget>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>

WSmileyButton::WSmileyButton(QWidget *parent)
    : QToolButton(parent)
{
    auto *action = new QAction(pngIcon(QStringLiteral(":/smileys/happy.png")), tr("Emotes"), this);
    action->setCheckable(true);
    setDefaultAction(action);
    // triggered, unlike toggled, is not emitted by setChecked, so uncheck does not come back into
    // chooseSmiley.
    connect(action, &QAction::triggered, this, &WSmileyButton::chooseSmiley);
}

WSmileyButton::~WSmileyButton()
{
    // A pop-up still open goes with the button: its end must not reach a button half gone.
    if (mMenu)
        disconnect(mMenu, nullptr, this, nullptr);
}

WSmileyMenu *WSmileyButton::menu() const
{
    return mMenu;
}

void WSmileyButton::chooseSmiley()
{
    // The click has already toggled the action when this slot runs: unchecked means that it
    // released the button, and no menu is made.
    if (!defaultAction()->isChecked())
        return;
    mMenu = new WSmileyMenu(this);
    connect(mMenu, &WSmileyMenu::smileySelected, this, &WSmileyButton::shortcutSelected);
    connect(mMenu, &QObject::destroyed, this, &WSmileyButton::uncheck);
}

void WSmileyButton::uncheck()
{
    mMenu = nullptr;
    defaultAction()->setChecked(false);
}

WSmileyMenu::WSmileyMenu(QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , mList(new QListWidget)
    , mEditButton(new QToolButton)
{
    // Closing must delete the menu, as the button waits for destroyed, not for a hidden pop-up.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::StyledPanel);
    QPalette shade = palette();
    shade.setBrush(QPalette::Window, shade.brush(QPalette::Base));
    setPalette(shade);
    setAutoFillBackground(true);

    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);

    mEditButton->setAutoRaise(true);
    mEditButton->setIcon(pngIcon(QStringLiteral(":/actions/rename.png")));
    mEditButton->setText(tr("Modify shortcuts..."));
    mEditButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(mEditButton, &QToolButton::clicked, this, &WSmileyMenu::editShortcuts);

    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setViewMode(QListView::IconMode);
    mList->setMovement(QListView::Static);
    mList->setFlow(QListView::LeftToRight);
    mList->setResizeMode(QListView::Adjust);
    mList->setWrapping(true);
    mList->setFrameShape(QFrame::NoFrame);
    mList->setIconSize(QSize(IconSide, IconSide));
    mList->setGridSize(QSize(Cell, Cell));
    mList->setUniformItemSizes(true);
    mList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mList->setMouseTracking(true);
    connect(mList, &QListWidget::itemClicked, this, &WSmileyMenu::emitSmileySelected);
    connect(mList, &QListWidget::itemActivated, this, &WSmileyMenu::emitSmileySelected);
    connect(mList, &QListWidget::itemEntered, this, &WSmileyMenu::selectItem);
    mLoadTimer.setInterval(0);
    connect(&mLoadTimer, &QTimer::timeout, this, &WSmileyMenu::updateNextItem);
    mList->installEventFilter(this);

    fillItems();

    // Both divisions round up, and the count is needed, so fillItems comes first. With a button
    // hint of 150 and 20 pictures, (150 + 27) / 28 gives 6 columns and (20 + 5) / 6 gives 4 rows.
    // The scroll bars are off, so every row has to fit.
    const int columns = (mEditButton->sizeHint().width() + Cell - 1) / Cell;
    const int rows = (mList->count() + columns - 1) / columns;
    mList->setFixedSize(columns * Cell + 1, rows * Cell);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(mList);
    layout->addWidget(separator);
    layout->addWidget(mEditButton);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    mList->setFocus();
    // Showing the frame applies the fixed layout size, so size() is final when the placement below
    // uses it.
    show();

    if (parent) {
        const QRect button(parent->mapToGlobal(QPoint(0, 0)), parent->size());
        QScreen *screen = parent->screen();
        const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(1024, 768));
        move(placement(button, size(), available));
    }
}

WSmileyMenu::~WSmileyMenu() = default;

// Example: a 30 by 20 button at (100, 700) in a 1280 by 800 area, with a pop-up 150 high. Below, y
// is 720, and 720 + 150 + 4 crosses 800, so y drops by 20 + 150 + 2 to 548, which leaves two
// pixels free above the button.
QPoint WSmileyMenu::placement(const QRect &button, const QSize &size, const QRect &available)
{
    // Just under the button's bottom-left corner, kept inside the area.
    int x = button.left();
    int y = button.bottom() + 1;
    x = qMin(x, available.x() + available.width() - size.width() - 4);
    // The left limit is applied last, so a pop-up wider than the area keeps its left edge in view.
    x = qMax(x, available.x() + 4);
    // Above the button when it would cross the bottom.
    if (y + size.height() + 4 >= available.y() + available.height())
        y -= button.height() + size.height() + 2;
    return QPoint(x, y);
}

void WSmileyMenu::fillItems()
{
    mList->clear();
    mNextIndex = 0;
    QPixmap blank(IconSide, IconSide);
    blank.fill(palette().color(QPalette::Base));
    KNetworkChat *chat = KCurrentNetwork::chat();
    KChatShortcuts *table = chat ? chat->shortcuts() : nullptr;
    const QMap<QString, QString> pictures = table ? table->pictureMap() : QMap<QString, QString>();
    QSet<QString> listed;
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
        // Several key sequences can stand for one picture. The first in key order gets the cell
        // and its tool tip: of ":)" and ":-)" that is ":)".
        if (listed.contains(it.value()))
            continue;
        listed.insert(it.value());
        auto *item = new QListWidgetItem(QIcon(blank), QString());
        item->setData(Qt::UserRole, it.value());
        item->setSizeHint(QSize(Cell, Cell));
        item->setToolTip(it.key());
        if (it.value().startsWith(QLatin1Char(':')))
            mList->insertItem(0, item);
        else
            mList->addItem(item);
    }
    if (mList->count() > 0)
        mLoadTimer.start(0);
}

void WSmileyMenu::updateNextItem()
{
    // The timer stops on the pass after the last picture: 20 cells take 21 passes.
    if (mNextIndex >= mList->count()) {
        mLoadTimer.stop();
        return;
    }
    QListWidgetItem *item = mList->item(mNextIndex++);
    const QImage picture = WChatShortcuts::pictureOf(item->data(Qt::UserRole).toString());
    item->setIcon(QIcon(WChatShortcuts::cellIcon(picture, IconSide, palette().color(QPalette::Base))));
}

void WSmileyMenu::selectItem(QListWidgetItem *item)
{
    // Hovering makes the cell current, so the keyboard acts on the picture under the pointer.
    mList->setCurrentItem(item);
}

bool WSmileyMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mList && event->type() == QEvent::Leave) {
        mList->clearSelection();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void WSmileyMenu::emitSmileySelected(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString picture = item->data(Qt::UserRole).toString();
    // The deletion that close() asks for waits for the event loop, so the menu can still emit
    // afterwards.
    close();
    emit smileySelected(picture);
}

void WSmileyMenu::editShortcuts()
{
    // The manager's parent is the button: as a child of the menu it would be deleted along with
    // it.
    new WChatShortcuts(parentWidget());
    close();
}
