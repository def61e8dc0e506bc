/*
 * Plays a sound file through QSoundEffect. A static initialiser hands makeSound to
 * KSound::setMaker as the library loads, which lets KSound::create build these objects without
 * knowing their class.
 */
#include "core/ui/sound/ksoundeffect.h"

#include <QSoundEffect>
#include <QUrl>

namespace {

KSound *makeSound(const QString &file, QObject *parent)
{
    return new KSoundEffect(file, parent);
}

// Loading this library is what makes sounds playable.
const bool registered = (KSound::setMaker(&makeSound), true);

} // namespace

KSoundEffect::KSoundEffect(const QString &file, QObject *parent)
    : KSound(parent)
    , mEffect(new QSoundEffect(this))
{
    Q_UNUSED(registered)
    mEffect->setSource(QUrl::fromLocalFile(file));
}

void KSoundEffect::play()
{
    mEffect->play();
}
