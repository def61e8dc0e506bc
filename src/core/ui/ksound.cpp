#include "core/ui/ksound.h"

#include "core/kprogramlibrary.h"

namespace {
KSound::Maker sMaker = nullptr;
}

KSound::KSound(QObject *parent)
    : QObject(parent)
{ }

void KSound::setMaker(Maker maker)
{
    sMaker = maker;
}

KSound *KSound::create(const QString &file, QObject *parent)
{
    // Linked in (tests) or loaded now: the library registers the maker as it loads.
    if (sMaker || (loadProgramLibrary(QStringLiteral("tl_sound")) && sMaker))
        return sMaker(file, parent);
    return nullptr;
}
