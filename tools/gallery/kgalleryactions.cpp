#include "kgallery.h"

#include "core/kactionlist.h"
#include "core/ui/ksystemtray.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>

namespace {
// The gallery's one list, made at its start as the application object makes it.
KActionList *actionList()
{
    return KActionList::instance();
}

QLabel *enlarged(const QPixmap &pixmap, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Each pixel four times over, so the pictures can be looked at.
    label->setPixmap(pixmap.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return label;
}

// The tray pictures by state, at their size and enlarged, with both badges.
QWidget *trayPictures()
{
    auto *panel = new QWidget;
    panel->setAutoFillBackground(true);
    panel->setPalette(QColor(235, 235, 235));
    auto *grid = new QGridLayout(panel);
    const QIcon closed(QStringLiteral(":/tray/closed_16x16.png"));
    const QIcon opened(QStringLiteral(":/tray/opened_16x16.png"));
    const QIcon away(QStringLiteral(":/tray/away_16x16.png"));
    const struct
    {
        const char *caption;
        QPixmap pixmap;
    } pictures[] = {
        {"Disconnected", closed.pixmap(16, 16)},
        {"Connected", opened.pixmap(16, 16)},
        {"Away or busy", away.pixmap(16, 16)},
        {"Private message", KSystemTray::alertIcon(opened, KSystemTray::PrivateBadge)},
        {"Public message", KSystemTray::alertIcon(opened, KSystemTray::PublicBadge)},
        {"Away, private message", KSystemTray::alertIcon(away, KSystemTray::PrivateBadge)},
    };
    int column = 0;
    for (const auto &picture : pictures) {
        auto *small = new QLabel(panel);
        small->setPixmap(picture.pixmap);
        grid->addWidget(small, 0, column, Qt::AlignCenter);
        grid->addWidget(enlarged(picture.pixmap, panel), 1, column, Qt::AlignCenter);
        grid->addWidget(new QLabel(QString::fromLatin1(picture.caption), panel), 2, column, Qt::AlignCenter);
        ++column;
    }
    return panel;
}

// The tray's menu: Open (the default, in bold), Disconnect (disabled while signed out),
// Quit.
QWidget *trayMenu()
{
    actionList();
    // Kept for the gallery's life: the tray owns its menu, which is drawn from here.
    static KSystemTray *tray = new KSystemTray(nullptr);
    QMenu *menu = tray->menu();
    menu->adjustSize();
    auto *label = new QLabel;
    label->setPixmap(menu->grab());
    return label;
}

// Every shared item action with its picture and Delete shortcut, as a context menu shows
// them, in three columns.
QWidget *itemActions()
{
    KActionList *list = actionList();
    auto *panel = new QWidget;
    auto *grid = new QGridLayout(panel);
    const int rows = (ActionCount + 2) / 3;
    for (qint32 id = 0; id < ActionCount; ++id) {
        auto *menu = new QMenu(panel);
        menu->addAction(list->action(id));
        menu->setParent(panel, Qt::Widget);
        menu->setMinimumSize(menu->sizeHint());
        grid->addWidget(menu, id % rows, id / rows);
    }
    return panel;
}
} // namespace

void addActionPictures(KGallery &gallery)
{
    gallery.add(QStringLiteral("tray_pictures"), trayPictures);
    gallery.add(QStringLiteral("tray_menu"), trayMenu);
    gallery.add(QStringLiteral("actions_items"), itemActions);
}
