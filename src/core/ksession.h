#pragma once
#include <QString>
#include <QUrl>

#include <functional>

class KObject;
class KThumbnail;
class QObject;

// The signed-in network as the ground needs it: its state, session id, my name and
// community, the object updates it batches for the server, signing out, the downloads
// folder and the thumbnails. The network is one; the ground reaches the application's through
// KMainServices::currentSession(), since it cannot include the network's class.
class KSession
{
public:
    virtual bool isOpened() const = 0;
    virtual bool isClosed() const = 0;
    virtual QString sessionId() const = 0;
    // Empty until the user list has me.
    virtual QString myName() const = 0;
    virtual QString myCommunityName() const = 0;
    // The object's record is asked again in the next batch of updates; nothing before the
    // services exist.
    virtual void requestUpdate(KObject *object) = 0;
    // Signs out, or gives up a sign-in under way.
    virtual void close() = 0;
    virtual void cancelOpen() = 0;
    // Where downloads go; empty before the transfer manager exists.
    virtual QString downloadPath() const = 0;
    // Calls in the context's thread while the context lives: at each change of
    // isOpened(), and once at the next end of a sign-out.
    virtual void onOpenedChanged(QObject *context, std::function<void(bool)> call) = 0;
    virtual void onceClosed(QObject *context, std::function<void()> call) = 0;
    // The registry of thumbnails by key, which items with one key share: the registered
    // one or null; a new one is registered, and then made or asked of its owner.
    virtual KThumbnail *registeredThumbnail(const QString &key) const = 0;
    virtual void registerThumbnail(KThumbnail *thumbnail) = 0;
    // What the desktop's browser is handed for a website address that holds this session's
    // id: a plain local address of the media server, which hands the browser on once it
    // proved it is the user's; empty while the media server does not listen.
    virtual QUrl browserAddress(const QUrl &website) = 0;

protected:
    ~KSession() = default;
};
