#pragma once
#include <QString>

// The line the central server sends a signed-in client when one of its users changed:
// the selector 00 00, "UPDATE_USER <id>", then "END". Only loopback addresses are dialled.
namespace SrvAdminNotice {
void send(const QString &ip, int port, qint64 about);
// Time a notice may take before its connection is dropped.
constexpr int timeoutMs = 10000;
}
