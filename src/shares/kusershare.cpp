#include "shares/kusershare.h"

#include "core/klog.h"
#include "shares/ksharedfolderme.h"
#include "users/kusermore.h"

#include <QDir>

KUserShare::KUserShare(KUserMore *user)
    // My root has a counter id; a contact's is named by the contact's first listing.
    : KSharedItem(UserRootType, QString(), user && user->isMe() ? 0 : -1)
    , mUser(user)
{ }

KUserShare::~KUserShare() = default;

QIcon KUserShare::icon() const
{
    static const QIcon rootIcon(QStringLiteral(":/icons/folders.ico"));
    return rootIcon;
}

void KUserShare::readSharedFolders()
{
    const QString path = KSharedFolderMe::definitionsPath(mUser ? mUser->network() : nullptr);
    mDefinitionFiles.clear();
    if (!path.isEmpty()) {
        QDir dir;
        dir.mkpath(path + QDir::separator() + QStringLiteral("dbs"));
        dir.setPath(path);
        mDefinitionFiles = dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    }
    // TODO(KSharedFolderMe): Each definition becomes one of my shared folders once they exist; until then the
    // files are left as they are and the reading ends here.
    if (!mDefinitionFiles.isEmpty())
        qCInfo(lcShares) << mDefinitionFiles.size() << "shared-folder definitions not read yet";
    emit sharedFoldersRead();
}

bool KUserShare::dispatchMessage(qint16 code, KCnxMsgIn *message)
{
    Q_UNUSED(message);
    return code >= 0x300 && code <= 0x3FF;
}
