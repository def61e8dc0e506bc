#pragma once
#include <QString>

class KNetwork;

// One of my shared folders, described by a definition file in the definitions folder.
class KSharedFolderMe
{
public:
    // The signed-in user's data folder, then "sharedfolders": one "<folder>.xml" each.
    static QString definitionsPath();
    static QString definitionsPath(const KNetwork *network);
};
