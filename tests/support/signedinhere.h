#pragma once
#include <QString>

class ServerLauncher;

// This process's own client in the whole-program tests, beside the clients that
// ClientLauncher starts as processes: the application's network (AppNetwork), pointed at
// the same stand-in server in the same way.
namespace SignedInHere {

// The settings of a launched client: the server's command pages (and its website, with
// withWebsite), a free listening port, 127.0.0.1 as the private address, no UPnP.
void useServer(const ServerLauncher &server, bool withWebsite = true);
// Opens the network as this user; true once it is open (within the tests' one ceiling).
bool open(const QString &name, const QString &password);
// Closes the network unless it is closed; true once it is (within the same ceiling).
bool close();

} // namespace SignedInHere
