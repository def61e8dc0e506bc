#include "mainwindow/navigationpaths.h"

#include <QStringList>

namespace {
// Tab order of the object page.
const char *const pageNames[] = {"news", "profile", "users", "folders", "traffics", "chat", "blog"};
constexpr int pageCount = int(sizeof pageNames / sizeof *pageNames);
constexpr int profileIndex = 1;
constexpr int foldersIndex = 3;
} // namespace

int pageIndex(const QString &page)
{
    if (page == QLatin1String("search"))
        return foldersIndex;
    for (int i = 0; i < pageCount; ++i) {
        if (page == QLatin1String(pageNames[i]))
            return i;
    }
    return profileIndex;
}

QString pageName(int index)
{
    if (index < 0 || index >= pageCount)
        return QString();
    return QLatin1String(pageNames[index]);
}
