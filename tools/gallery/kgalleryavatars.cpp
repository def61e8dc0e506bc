#include "kgallery.h"

#include "network/ui/wopennetwork.h"
#include "widgets/wavatar.h"
#include "widgets/wdialog.h"

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRadialGradient>

namespace {

// A picture as a download brings it: a face on a warm background, 120 x 120 PNG.
QByteArray downloadedPicture()
{
    QImage image(120, 120, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient sky(60, 30, 110);
    sky.setColorAt(0, QColor(255, 214, 150));
    sky.setColorAt(1, QColor(214, 96, 64));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 52, 40));
    painter.drawEllipse(QRectF(34, 22, 52, 56));
    painter.setBrush(QColor(245, 205, 170));
    painter.drawEllipse(QRectF(39, 32, 42, 46));
    painter.drawRoundedRect(QRectF(22, 86, 76, 50), 24, 24);
    painter.setBrush(QColor(60, 60, 70));
    painter.drawEllipse(QRectF(50, 50, 5, 6));
    painter.drawEllipse(QRectF(65, 50, 5, 6));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An object of the server with that picture; mine or another's.
class GalleryObject : public KObject
{
public:
    explicit GalleryObject(bool mine, QObject *parent)
        : KObject(USER, 7, parent)
    {
        setMine(mine);
        setAvatarVersion(1);
    }
    QByteArray avatarData(bool *pending = nullptr) override
    {
        if (pending)
            *pending = false;
        return downloadedPicture();
    }
};

// One avatar on a plain panel; an editable one as my own, with its tooltip.
QWidget *avatarPanel(bool mine, bool uploading)
{
    auto *panel = new QWidget;
    panel->setAutoFillBackground(true);
    panel->setPalette(QColor(255, 255, 255));
    auto *row = new QHBoxLayout(panel);
    auto *object = new GalleryObject(mine, panel);
    auto *avatar = new WAvatar(object, panel);
    avatar->setObjectName(QStringLiteral("avatar"));
    if (mine) {
        // Made for a path that names my object, the avatar is editable like this.
        avatar->setReadOnly(false);
        avatar->setToolTip(QCoreApplication::translate("WAvatar", "Drop a picture"));
    }
    if (uploading) {
        avatar->setMovieFile(QStringLiteral(":/icons/updating_16x16.gif"));
        avatar->setEnabled(false);
    }
    row->addWidget(avatar);
    panel->resize(121, 121);
    return panel;
}

void hover(QWidget *panel)
{
    // The hover background shows only on an editable label.
    if (auto *avatar = panel->findChild<WAvatar *>(QStringLiteral("avatar"))) {
        avatar->setAttribute(Qt::WA_UnderMouse, true);
        avatar->repaint();
    }
}

WLabelMovie *sideAvatar(QWidget *parent)
{
    auto *avatar = new WLabelMovie(3, parent);
    avatar->setFixedSize(KCmdPutAvatar::avatarSize());
    avatar->setMovie(downloadedPicture(), QByteArray());
    return avatar;
}

} // namespace

void addAvatarPictures(KGallery &gallery)
{
    gallery.add(
        QStringLiteral("avatar_editable"), [] { return avatarPanel(true, false); }, 600, hover);
    gallery.add(
        QStringLiteral("avatar_readonly"), [] { return avatarPanel(false, false); }, 600, hover);
    gallery.add(
        QStringLiteral("avatar_uploading"), [] { return avatarPanel(true, true); }, 600);
    gallery.add(
        QStringLiteral("opennetwork_avatar"),
        [] {
            auto *dialog = new WOpenNetwork;
            dialog->userNameField()->setEditText(QStringLiteral("alice"));
            // The picture as the download brings it; no server is asked.
            dialog->avatarTimer()->stop();
            dialog->avatar()->setMovie(downloadedPicture(), "png");
            return dialog;
        },
        800);
    gallery.add(
        QStringLiteral("closenetwork_avatar"),
        [] {
            // Without a signed-in network the window would close at once: it is shown as
            // it stands once my avatar arrived, while the network closes.
            auto *dialog = new WDialog(nullptr, WDialog::MODAL | WDialog::NO_BUTTONS);
            dialog->setSideWidget(sideAvatar(dialog));
            new QHBoxLayout(dialog);
            dialog->setTitle(QCoreApplication::translate("WCloseNetwork", "Disconnection"));
            dialog->setMinimumSize(300, 200);
            dialog->startProgress(QCoreApplication::translate("WCloseNetwork", "Disconnecting..."),
                                  QDialogButtonBox::NoButton);
            return dialog;
        },
        800);
}
