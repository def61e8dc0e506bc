#pragma once
#include <QIcon>
#include <QString>

// What the desktop knows about a kind of file, asked by extension only: no file is
// looked at. The desktop's own tables answer by default; tests put their own in place.
class KFileTypes
{
public:
    virtual ~KFileTypes();

    // The icon of a file with this extension (lower case, no dot), holding the small and
    // the large size; a null icon when the desktop has none.
    virtual QIcon iconForExtension(const QString &extension) const = 0;
    // The desktop's name of such a file ("MP3 audio"); empty when it has none.
    virtual QString typeTextForExtension(const QString &extension) const = 0;

    static const KFileTypes &instance();
    // The replacement is not owned; null brings back the desktop's tables.
    static void setInstance(const KFileTypes *types);
};
