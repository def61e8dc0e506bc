#pragma once
#include "srvrequest.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QString>

#include <functional>

class SrvStore;

// What a command handler works with: the store, the request's parameters, and the
// answer document whose root "answer" already holds the "status" element.
struct SrvContext
{
    SrvStore &store;
    const SrvParams &params;
    QHostAddress peer;
    QDomDocument answer;

    // Appends <tag>text</tag> to the answer's root.
    QDomElement add(const QString &tag, const QString &text = QString());
};

// The server's commands by their lower-case name (the "<name>" of
// /commands/cmd_<name>.php). A handler returns the status text of its answer.
class SrvCommands
{
public:
    using Handler = std::function<QString(SrvContext &)>;

    SrvCommands();

    void add(const QString &name, Handler handler);
    bool contains(const QString &name) const { return mHandlers.contains(name); }
    // Runs the command and gives the whole answer document as bytes.
    QByteArray run(const QString &name, SrvStore &store, const SrvParams &params, const QHostAddress &peer) const;

    // An answer that holds only a status.
    static QByteArray statusAnswer(const QString &status);

private:
    QHash<QString, Handler> mHandlers;
};

// Each family of commands registers itself here; SrvCommands' constructor calls them all.
void registerAccountCommands(SrvCommands &commands);
void registerObjectCommands(SrvCommands &commands);
