#include "core/crc32.h"

#include <zlib.h>

quint32 crc32Update(const uchar *data, int length, quint32 crc)
{
    if (!data || length <= 0)
        return crc;
    // zlib inverts on the way in and out; its table is built once and shared safely.
    return ~quint32(::crc32(~crc & 0xFFFFFFFFu, data, uInt(length))) & 0xFFFFFFFFu;
}
