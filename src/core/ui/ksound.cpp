/*
 * Makes sound players through a maker function that the separately loaded sound library registers,
 * so this code needs no multimedia headers itself.
 */
#include "core/ui/ksound.h"

#include "platform/kprogramlibrary.h"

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
    if (const Maker maker = programLibraryMaker(QStringLiteral("tl_sound"), sMaker))
        return maker(file, parent);
    return nullptr;
}
