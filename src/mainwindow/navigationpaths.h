#pragma once
#include <QLatin1String>
#include <QString>

// Every place the main window shows is a navigation path: a page name, "://", then the
// segments user set, group, user (each "?", an id, or an id, ":" and a name) and the
// folders inside that user's share. The network resolves them (KNetwork::objectFromPath).

// The object page's tab of a page name: "search" shows inside the folders page, and any
// name outside the table counts as the profile.
int pageIndex(const QString &page);
// The page name of a tab index 0-6, empty for any other index; never "search".
QString pageName(int index);

// "folders://set/group/id:name/a/b" to "\\name\a\b" and back, for KItemModel::networkPath and
// KItemModel::folderPath (the network installs them there); the way back keeps the set and
// group of the folders path shown, when one is.
QString networkPathOfFolderPath(const QString &folderPath);
QString folderPathOfNetworkPath(const QString &networkPath, const QString &shownPath);

// Arguments that travel with a path. Each is a prefix: the history removes the path after
// "removepath:", the model selects the child named after "selectitem:".
inline constexpr QLatin1String RemovePathArgument("removepath:");
inline constexpr QLatin1String FocusSearchArgument("focussearch:");
inline constexpr QLatin1String SelectItemArgument("selectitem:");
// After a step back or forward the path comes again with one of these integers.
enum ENavigationStep {
    NavigatedBack = 0,
    NavigatedForward = 1
};
