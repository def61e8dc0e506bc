#include "platform/kprogramlibrary.h"

#include "core/klog.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibrary>
#include <QMutex>

bool loadProgramLibrary(const QString &name)
{
    // The views and sounds load theirs on the GUI thread, the port mapper its router
    // library on a worker.
    static QMutex lock;
    static QHash<QString, bool> loaded;
    QMutexLocker locker(&lock);
    const auto known = loaded.constFind(name);
    if (known != loaded.cend())
        return *known;
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/lib") + name);
    const bool ok = library.load();
    if (!ok)
        qCWarning(lcCore) << "library" << name << "not loaded:" << library.errorString();
    loaded.insert(name, ok);
    return ok;
}
