#pragma once
#include <QString>

// One local file to push into a folder of a contact; the password dialog collects them
// for a protected folder and the transfer manager makes one push of each.
struct TRequestPasswordFile
{
    QString localPath;
    QString destination;

    bool operator==(const TRequestPasswordFile &other) const
    {
        return localPath == other.localPath && destination == other.destination;
    }
};
