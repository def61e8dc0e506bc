/*
 * Shows a request to the media server as a transfer item without a contact. Running totals come in
 * through setTransferred(), which feeds the speed measure of the base class, while the name,
 * client and state texts are worked out here. A zip name, once set, replaces the path as the
 * source of the shown name and type.
 */
#include "transfers/ktraffichttpupload.h"

#include "core/kitemroles.h"
#include "shares/ksharedfile.h"
#include "transfers/knetworktraffic.h"

#include <QHostAddress>

namespace {

const QLatin1String kRunningSuffix(".downloading");

// A running download is served under its partial name; it shows as its final file.
QString withoutRunningSuffix(const QString &name)
{
    // The case of the ending does not matter: movie.avi.DOWNLOADING becomes movie.avi.
    return name.endsWith(kRunningSuffix, Qt::CaseInsensitive) ? name.chopped(kRunningSuffix.size()) : name;
}

} // namespace

KTrafficHttpUpload::KTrafficHttpUpload(const QString &name, const QString &clientAddress, qint64 size,
                                       KNetworkTraffic *manager)
    : KTrafficItem(HttpUpload, false, name, nullptr, manager)
    , mClientAddress(clientAddress)
    , mSize(size)
{
    if (manager)
        manager->addTrafficItem(this);
    setState(Uploading);
}

KTrafficHttpUpload::~KTrafficHttpUpload() = default;

void KTrafficHttpUpload::setTransferred(qint64 bytes)
{
    // The argument is the total so far, so just the growth is added: a step from 1000 to 1500
    // counts 500. The old total must be read before it is replaced.
    addBytes(bytes - mTransferred);
    mTransferred = bytes;
    // Running items are repainted by the manager's tick.
    if (!isActive())
        emit modified(this);
}

void KTrafficHttpUpload::setZipName(const QString &name)
{
    if (name == mZipName)
        return;
    mZipName = name;
    emit_modified();
}

bool KTrafficHttpUpload::isLocalClient() const
{
    return QHostAddress(mClientAddress) == QHostAddress(QHostAddress::LocalHost);
}

QString KTrafficHttpUpload::fileName() const
{
    if (!mZipName.isEmpty())
        return withoutRunningSuffix(mZipName);
    const QString path = filePath();
    // Without a backslash lastIndexOf() gives -1, and the whole path is the name.
    return withoutRunningSuffix(path.mid(path.lastIndexOf(u'\\') + 1));
}

QString KTrafficHttpUpload::userName() const
{
    return isLocalClient() ? tr("My computer") : mClientAddress;
}

QString KTrafficHttpUpload::stateText() const
{
    if (state() == Uploading)
        return mStreaming ? tr("Streaming...") : tr("Web Uploading...");
    return KTrafficItem::stateText();
}

QVariant KTrafficHttpUpload::data(int role) const
{
    if (role == DescriptionRole) {
        // A zipped folder is described by a fixed .zip name, so the ending of its own name plays
        // no part.
        if (!mZipName.isEmpty())
            return KSharedFile::typeTextForFileName(QStringLiteral("xxx.zip"));
        return KSharedFile::typeTextForFileName(withoutRunningSuffix(filePath()));
    }
    return KTrafficItem::data(role);
}
