#pragma once
#include <QString>

#include <memory>

class KNetwork;

// Two signed-in networks that know each other, as the peer benchmarks make them: each
// side's sign-in answer and its one contact written as the central server sends them.
namespace BenchContact {

// A "me" or "accepteduser" element of version 3.01.006, public address 203.0.113.5 (shared
// by both sides, so the private loopback address is dialled), at that port with that key.
QString person(const char *tag, int id, const QString &name, const QString &key, quint16 port);

// A signed-in network of its own, with contact (a person element) as its one contact.
std::unique_ptr<KNetwork> signIn(int myId, const QString &myName, const QString &myKey, const QString &contact);

} // namespace BenchContact
