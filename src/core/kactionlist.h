#pragma once
#include "core/kactionid.h"

#include <QObject>
#include <QVector>

#include <functional>

class QAction;

// Every action that can be run on an item, once for the whole program, by id
// (EActionId), and the four program-wide actions that menus, the tray icon and the
// sign-in dialog show. A shared item action only says it was triggered
// (actionTriggered with its id): the view that is shown runs the id on its selection.
// Made by the application object right after the network object, whose openedChanged
// Disconnect follows.
class KActionList : public QObject
{
    Q_OBJECT
public:
    explicit KActionList(QObject *parent);
    ~KActionList() override;

    // The application object's list (the last one made and not yet gone), for the logic,
    // which cannot reach the application object; null without one.
    static KActionList *instance();

    // The shared action of an id, null (and a log line) for an id outside 0-54.
    QAction *action(qint32 id) const;
    // A new action with the icon, text, shortcut and shortcut context of the shared one
    // and the id as data, connected to nothing; the caller owns it through the parent.
    QAction *cloneAction(qint32 id, QObject *parent) const;

    // Ends the program (QCoreApplication::exit); tests count the calls instead.
    static void quitApplication();
    static void setQuitFunction(std::function<void()> quit);

    // Children of the one list, read directly by the windows that show them.
    static QAction *aQuit;
    static QAction *aOpen;
    static QAction *aCloseNetwork;
    static QAction *aOpenDownloadsFolder;

signals:
    void actionTriggered(qint32 id);

public slots:
    void emit_actionTriggered();
    void on_aOpen_triggered();
    void on_aCloseNetwork_triggered();
    void on_aQuit_triggered();
    void on_aOpenDownloadsFolder_triggered();

private:
    QVector<QAction *> mActions;
};
