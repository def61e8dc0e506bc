#pragma once
#include "network/commands/kservercommand.h"

#include <QByteArray>
#include <QSize>
#include <QString>

class KObject;

// "PutAvatar": a new picture for my user or one of my groups, from a file or from bytes.
// On its thread it makes the 81 x 81 thumbnail and, for a large still picture, a smaller
// copy; an animated picture too large to send is not sent (status stays INITIALIZED).
// The answer is routed to the objects it describes before done().
class KCmdPutAvatar : public KServerCommand
{
    Q_OBJECT
public:
    // Pictures from this many bytes are made smaller; animated ones above it are not sent.
    static constexpr qsizetype MaxDataBytes = 81920;
    // A source file above this size is not read, nor a picture with a side above MaxSide.
    static constexpr qint64 MaxSourceBytes = 64 * 1024 * 1024;
    static constexpr int MaxSide = 16384;

    KCmdPutAvatar();
    ~KCmdPutAvatar() override;

    static QSize avatarSize() { return QSize(81, 81); }

    void putAvatar(KObject *object, const QString &fileName);
    void putAvatar(KObject *object, const QByteArray &bytes);

protected:
    void run() override;

private:
    void start(KObject *object);

    QString mFileName;
    QByteArray mBytes;
};
