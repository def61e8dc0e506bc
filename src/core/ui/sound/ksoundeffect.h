#pragma once
#include "core/ui/ksound.h"

class QSoundEffect;

// KSound over Qt Multimedia's sound effect. Lives in its own library, loaded with the
// first sound.
class KSoundEffect : public KSound
{
    Q_OBJECT
public:
    KSoundEffect(const QString &file, QObject *parent);

    void play() override;

private:
    QSoundEffect *mEffect;
};
