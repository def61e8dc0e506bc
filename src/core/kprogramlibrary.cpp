#include "core/kprogramlibrary.h"

#include "core/klog.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibrary>

bool loadProgramLibrary(const QString &name)
{
    // Loaded from the GUI thread only, by the views and sounds that need them.
    static QHash<QString, bool> loaded;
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
