#pragma once
#include <QtGlobal>

// The running CRC-32 after length bytes at data, without the initial value or the final
// inversion: start at 0xFFFFFFFF and invert at the end for the standard CRC-32 (the ZIP
// entries of the media server's stream do so chunk by chunk). Safe from any thread.
quint32 crc32Update(const uchar *data, int length, quint32 crc);
