#pragma once

class KCnxMsgOut;

// The other end of a peer connection, as the message writer and reader see it: the
// client version whose field forms both ends use, and where a finished message goes.
// The wire knows no more of a contact than this.
class KCnxPeer
{
public:
    virtual ~KCnxPeer() = default;

    // The version whose string and date forms the current connection uses.
    virtual int wireVersion() const = 0;
    // Queues a message (background 1: behind every normal message); the caller keeps it.
    virtual void send(KCnxMsgOut *message, int background) = 0;
};
