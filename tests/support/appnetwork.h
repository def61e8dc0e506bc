#pragma once
#include <QDomElement>
#include <QString>

class KGroup;
class KNetwork;
class KUser;
class KUserAccepted;
class ScriptedHttpServer;

// The application object's own network (KMainServices::currentNetwork(): KMain's, or a
// logic test's TestMainApp's): its objects by id, and sign-in answers written by the test.
namespace AppNetwork {

KNetwork *network();
KUser *user(int id);
KGroup *group(int id);
// A contact by id, for a test that knows the id is one.
KUserAccepted *contact(int id);

// The root element of an XML text; its document is kept for the rest of the run.
QDomElement parse(const QString &xml);

// Signed in from a sign-in answer, the commands going to server (listening from here on),
// which answers each with "OK" until the test says otherwise; false when there is no
// application or the server cannot listen.
bool signIn(ScriptedHttpServer &server, const QString &answerXml);

} // namespace AppNetwork
