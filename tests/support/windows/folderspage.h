#pragma once
#include <QSize>
#include <QStringList>

#include <memory>

class WFolders;

namespace FoldersPage {

// The folders page shown as the object page holds it: the page's requests for another
// path come back to it.
std::unique_ptr<WFolders> open(const QSize &size);
// The names its rows show now, sorted.
QStringList shownNames(const WFolders &page);

} // namespace FoldersPage
