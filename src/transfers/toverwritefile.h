#pragma once
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// One planned download, handed from download creation to the overwrite question and back.
struct TOverwriteFile
{
    QString name;       // shown: the last component of the remote path
    QString remotePath; // share path of the contact's file
    QDateTime date;     // the contact's file's last change
    qint64 size = 0;
    qint32 itemId = 0;   // the folder download it belongs to, 0 for a file picked directly
    QString destination; // the local path the download will write
    bool overwrite = false;
};

Q_DECLARE_METATYPE(TOverwriteFile)
