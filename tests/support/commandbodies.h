#pragma once
#include <QByteArray>

class ScriptedHttpServer;

// Every signed-in command's body ends with the client's version, language, branding and
// session id.
QByteArray commandTail(const QByteArray &sid);
// The last request's own parameters: its body without commandTail(sid), or the whole body
// marked "(no common tail) " when it lacks that tail; empty when nothing was asked yet.
QByteArray lastCommandBody(const ScriptedHttpServer &server, const QByteArray &sid);
