#pragma once
#include <QList>
#include <QString>

#include <functional>

class KChatMessage;
class KNetwork;

// The history file of a chat: a header (magic 0x6368, version "1.0.1"), then the message
// records oldest first, each followed by its length, so that it reads backwards from the
// end. Lengths and positions are checked on every step: a damaged file gives the records
// that can be read and never a crash or an endless walk.
class KChatHistory
{
public:
    static constexpr quint16 Magic = 0x6368;
    static constexpr qint64 HeaderSize = 16;
    static constexpr qint64 SizeLimit = 0x100000;
    // An append that takes the file past SizeLimit by more than this trims it back to
    // SizeLimit: the file stays bounded without being rewritten at every append.
    static constexpr qint64 TrimMargin = 0x40000;

    using TAccept = std::function<bool(const KChatMessage &)>;

    static bool isValid(const QString &path);
    // Appends one record; a torn last record is cut off first, a file of another kind is
    // kept as "<path>.old" and a new one started. Past SizeLimit + TrimMargin the file is
    // trimmed to its newest records.
    static bool append(const QString &path, const KChatMessage &message);
    // The newest records (at most limit, 0 for all) in file order; older is told whether
    // earlier records remain. Records not accepted count towards the limit. The caller
    // owns what is returned.
    static QList<KChatMessage *> read(const QString &path, int limit, bool *older, const TAccept &accept,
                                      KNetwork *network);
    // Keeps the newest whole records of at most SizeLimit bytes (lengths included).
    static void trim(const QString &path, qint64 limit = SizeLimit);
};
