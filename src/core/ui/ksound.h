#pragma once
#include <QObject>
#include <QString>

// A sound file the program plays. The multimedia library and the audio libraries it pulls
// in are loaded with the first sound played (tl_sound, beside the program), not with the
// program: they would add a third to the start.
class KSound : public QObject
{
    Q_OBJECT
public:
    using Maker = KSound *(*)(const QString &file, QObject *parent);

    // Null when the library cannot be loaded: the program stays silent.
    static KSound *create(const QString &file, QObject *parent);
    // Called by the sound library when it is loaded.
    static void setMaker(Maker maker);

    virtual void play() = 0;

protected:
    explicit KSound(QObject *parent);
};
