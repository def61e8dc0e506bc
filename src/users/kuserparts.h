#pragma once
#include <memory>

class KGroup;
class KGroupChat;
class KUserAccepted;
class KUserBlog;
class KUserChat;
class KUserMe;
class KUserMore;
class KUserShare;

// A part that a user or a group holds of a subsystem above users (a chat, a share root, a
// blog). Its deleter comes with it, so users never needs the part's class whole.
template <class T> using KUserPart = std::unique_ptr<T, void (*)(T *)>;

// The makers of those parts and the few questions users asks of them. Users declares
// them and includes none of those subsystems; the network object's files, which may
// include every subsystem, define them (network/knetworkparts.cpp).
namespace KUserParts {
// A user's share root; its changes reach the user's shareModified() and
// shareNewFileCountModified().
KUserPart<KUserShare> share(KUserMore *user);
// A contact's private chat.
KUserPart<KUserChat> contactChat(KUserAccepted *contact);
bool chatHasUnread(const KUserChat *chat);
// A group's chat, following the group's contacts; none without the network's chat service.
KUserPart<KGroupChat> groupChat(KGroup *group);
// My blog, which reads its file at once; a contact's copy of its blog, which asks for the
// changes when the contact connects and tells the contact when it has news.
KUserPart<KUserBlog> myBlog(KUserMe *me);
KUserPart<KUserBlog> contactBlog(KUserAccepted *contact);
int blogVersion(const KUserBlog *blog);
bool blogHasNewContent(const KUserBlog *blog);
void setBlogVersion(KUserBlog *blog, int version);
// News that the blog changed, whatever version it names.
void blogModified(KUserBlog *blog);
} // namespace KUserParts
