/*
 * Lets a test open a folders page, feed the page's own path requests back to it and read the names
 * in its rows.
 */
#include "folderspage.h"

#include "core/kitemroles.h"
#include "shares/ui/wfolders.h"
#include "widgets/wview.h"

#include <QAbstractItemView>

std::unique_ptr<WFolders> FoldersPage::open(const QSize &size)
{
    auto page = std::make_unique<WFolders>();
    WFolders *raw = page.get();
    // Queued: setPath runs from the event loop after the emitting code has returned, so a request
    // shows in the rows after events have run.
    QObject::connect(
        raw, &WPageTab::pathRequested, raw,
        [raw](const QString &path, const QVariant &argument) { raw->setPath(path, argument); }, Qt::QueuedConnection);
    page->resize(size);
    page->show();
    return page;
}

QStringList FoldersPage::shownNames(const WFolders &page)
{
    QStringList names;
    QAbstractItemModel *rows = page.view()->view() ? page.view()->view()->model() : nullptr;
    for (int row = 0; rows && row < rows->rowCount(); ++row)
        names << rows->index(row, 0).data(TextRole).toString();
    names.sort();
    return names;
}
