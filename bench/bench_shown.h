#pragma once
// Ends the process the moment a window has painted for the first time: a start-up figure
// ends when the user sees the window, not when the program has torn itself down.
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <cstdlib>

inline void endOnceShown(QWidget *window)
{
    struct Watcher : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Queued: the children paint in the same pass, after the window itself.
            if (event->type() == QEvent::Paint)
                QMetaObject::invokeMethod(
                    this, [] { std::_Exit(0); }, Qt::QueuedConnection);
            return false;
        }
    };
    window->installEventFilter(new Watcher);
}
