#pragma once
#include "users/kuser.h"
#include "users/kuserparts.h"

#include <memory>

class KUserAddress;

enum EUserStatus {
    StatusAvailable = 0,
    StatusBusy = 1,
    StatusAway = 2
};

// A user with presence: an address record, a presence status and a free status text.
// The signed-in user and the contacts are of this kind.
class KUserMore : public KUser
{
    Q_OBJECT
public:
    KUserMore(KNetwork *network, EUserType type, int id);
    ~KUserMore() override;

    KUserAddress *address() const { return mAddress.get(); }
    // The root of the user's share tree; null until the kind makes one.
    KUserShare *share() const { return mShare.get(); }
    int status() const { return mStatus; }
    QString statusText() const override { return mStatusText; }
    static QString statusName(int status);
    QString statusDisplayName() const { return statusName(mStatus); }

    void updateFromXml(const QDomElement &element) override;
    virtual void setStatus(int status);
    virtual void setStatusText(const QString &text);
    // The user's blog: mine or a contact's copy; null until the kind makes it.
    KUserBlog *blog() const { return mBlog.get(); }
    int blogVersion() const;
    bool blogHasNewContent() const;
    virtual void setBlogVersion(int version);

signals:
    void statusTextModified(const QString &text);
    // Its share root changed, or its count of new files did.
    void shareModified();
    void shareNewFileCountModified();

protected:
    // The kinds make their share root and blog in their constructors; they go with the user.
    void setShare(KUserPart<KUserShare> share);
    void setBlog(KUserPart<KUserBlog> blog);

private:
    std::unique_ptr<KUserAddress> mAddress;
    qint32 mStatus = StatusAvailable;
    QString mStatusText;
    KUserPart<KUserShare> mShare{nullptr, nullptr};
    KUserPart<KUserBlog> mBlog{nullptr, nullptr};
};
