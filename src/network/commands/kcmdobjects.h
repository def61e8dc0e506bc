#pragma once
#include "network/commands/kservercommand.h"

#include <QList>
#include <QMap>
#include <QPointer>

class KObject;
class KUser;
class QWidget;

// A command over a list of the server's objects (users, groups, quorls): it sends their
// kinds and ids after its own parameters, shows them busy while it runs, applies the
// answer itself and deletes itself once done() has been emitted.
class KCmdObjects : public KServerCommand
{
    Q_OBJECT
public:
    // Busy states the objects show: 1 updating, 2 deleting, 3 renaming.
    explicit KCmdObjects(int busyState);
    ~KCmdObjects() override;

    void reset() override;
    void startCommand(const QString &name) override;
    void updateObjectFromXml(const QDomElement &element) override;

    void addObject(KObject *object);
    void addObjects(const QList<KObject *> &objects);
    QList<KObject *> objects() const { return mObjects; }
    int busyState() const { return mBusyState; }
    // The error text of each object named by an "objecterror" of the answer.
    QMap<KObject *, QString> errors() const { return mErrors; }

    // The view that started the command: a failure is shown over it while it exists.
    void setView(QWidget *view);
    QObject *view() const { return mView; }
    // A caller that shows failures itself turns this off.
    void setShowsFailure(bool show) { mShowsFailure = show; }

    // "MoveUsers": each user taken from the set of the same index in sources, put in the
    // group dest (copied or moved), or taken out of its source group when dest is -1.
    static KCmdObjects *moveUsers(const QList<KUser *> &users, const QList<qint32> &sources, qint32 dest, bool copy,
                                  QWidget *view = nullptr);

public slots:
    void removeObject(QObject *object);

private slots:
    void showFailure();

private:
    QList<KObject *> mObjects;
    const int mBusyState;
    QMap<KObject *, QString> mErrors;
    QPointer<QObject> mView;
    bool mShowsFailure = true;
};
