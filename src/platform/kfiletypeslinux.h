#pragma once
#include "platform/kfiletypes.h"

// The shared MIME database by file name and the icon theme.
class KFileTypesLinux : public KFileTypes
{
public:
    QIcon iconForExtension(const QString &extension) const override;
    QString typeTextForExtension(const QString &extension) const override;
};
