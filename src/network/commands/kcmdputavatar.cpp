/*
 * Prepares a picture on the command's thread and sends it as an object's avatar. putAvatar()
 * stores either a file name or the bytes, and start() adds the object's id and type and starts the
 * command. run() then reads and decodes the source, crops a square thumbnail, shrinks a large
 * still picture and adds the results as parameters. Only after that does it call the base run(),
 * which does the sending, so every early return leaves the request unsent.
 */
#include "network/commands/kcmdputavatar.h"

#include "core/klog.h"
#include "core/kobject.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace {

bool savePng(const QImage &image, QByteArray *bytes)
{
    bytes->clear();
    QBuffer buffer(bytes);
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
}

} // namespace

KCmdPutAvatar::KCmdPutAvatar()
    : KServerCommand(false)
{
    // The answer reaches the objects before the caller hears done().
    connect(this, &KServerCommand::aboutToBeDone, this, &KServerCommand::updateObjectsFromXml);
}

KCmdPutAvatar::~KCmdPutAvatar()
{
    // The thread reads this object's fields: it ends before they go.
    abort(false);
    wait();
}

void KCmdPutAvatar::putAvatar(KObject *object, const QString &fileName)
{
    if (!object)
        return;
    mFileName = fileName;
    // The two sources exclude each other: each overload clears the other's field, and run()
    // prefers a file name when there is one.
    mBytes.clear();
    start(object);
}

void KCmdPutAvatar::putAvatar(KObject *object, const QByteArray &bytes)
{
    if (!object)
        return;
    mFileName.clear();
    mBytes = bytes;
    start(object);
}

void KCmdPutAvatar::start(KObject *object)
{
    reset();
    addParam(QStringLiteral("id"), QString::number(object->id()));
    addParam(QStringLiteral("type"), KObject::kindName(object->kind()));
    startCommand(QStringLiteral("PutAvatar"));
}

void KCmdPutAvatar::run()
{
    // For a file this starts out empty, so a file that is too large or cannot be opened ends at
    // the isEmpty() check below.
    QByteArray source = mBytes;
    if (!mFileName.isEmpty()) {
        QFile file(mFileName);
        // The read is capped too, in case the file grows after its size was checked.
        if (file.size() <= MaxSourceBytes && file.open(QIODevice::ReadOnly))
            source = file.read(MaxSourceBytes);
    }
    if (source.isEmpty())
        return;

    QBuffer buffer(&source);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format.isEmpty())
        return;
    // Sized from the header: a picture of absurd sides is never decoded.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > MaxSide || size.height() > MaxSide))
        return;
    // Formats without animation may report 0 images, hence the later test for fewer than 2 rather
    // than for exactly 1.
    const int images = reader.imageCount();
    const QImage image = reader.read();
    if (image.isNull())
        return;

    const QSize side = avatarSize();
    // The shorter side becomes 81 and the longer one overhangs: 200 x 100 becomes 162 x 81, drawn
    // at x = -40 so that the middle shows.
    const QImage scaled = image.scaled(side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage canvas(side, QImage::Format_ARGB32);
    // In ARGB32 this pixel value has a zero alpha byte, so the canvas starts fully transparent.
    canvas.fill(uint(3));
    int x = 0, y = 0;
    if (scaled.width() > scaled.height())
        x = -((scaled.width() - side.width()) / 2);
    else if (scaled.height() > scaled.width())
        y = -((scaled.height() - side.height()) / 2);
    {
        // The block ends the painter before the canvas is saved.
        QPainter painter(&canvas);
        painter.drawImage(x, y, scaled);
    }
    QByteArray thumbnail;
    if (!savePng(canvas, &thumbnail))
        return;

    QByteArray data = source;
    QByteArray dataFormat = format;
    // A still picture of 81919 bytes goes out unchanged; from 81920 on, the scaled copy replaces
    // it as PNG. An animation keeps its bytes, since scaling would leave just one frame.
    if (images < 2 && source.size() >= MaxDataBytes) {
        if (!savePng(scaled, &data))
            return;
        dataFormat = "png";
    }
    if (data.size() > MaxDataBytes) {
        qCInfo(lcNetwork) << "animated avatar of" << data.size() << "bytes: not sent";
        return;
    }
    addParam(QStringLiteral("format"), QString::fromLatin1(dataFormat));
    addBinaryParam(QStringLiteral("data"), data);
    addBinaryParam(QStringLiteral("thumbnail"), thumbnail);
    KServerCommand::run();
}
