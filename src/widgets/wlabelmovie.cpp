/*
 * Shows a still picture or an animation, fades from one to the next, and reports images the user
 * picks, drops or pastes. Two records hold the state: mShown is the current picture and mOld the
 * one fading out; replaceShown moves the first into the second, and a timer raises mTransition
 * from 0 to 1. The setters mostly store the source, and framePixmap decides at the first painting
 * whether a still will do or a movie must run. The user's images are only signalled; what is shown
 * changes through the setters.
 */
#include "widgets/wlabelmovie.h"

#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "widgets/itempainting.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace {
const int kFadeStepMs = 40;
const char kDirectoryKey[] = "WLabelMovieDirectory";

// Gives an empty string unless there is exactly one URL and it names a local file.
QString singleLocalFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return QString();
    return data->urls().first().toLocalFile();
}
} // namespace

WLabelMovie::WLabelMovie(qint32 frameStyle, QWidget *parent)
    : QWidget(parent)
    , mFrameStyle(frameStyle)
{
    mResetButton = new QToolButton(this);
    mResetButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    mResetButton->setIcon(pngIcon(QStringLiteral(":/actions/delete.png")));
    mResetButton->setToolTip(tr("Reset thumbnail to default"));
    mResetButton->hide();
    connect(mResetButton, &QToolButton::clicked, this, &WLabelMovie::resetClicked);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAcceptDrops(true);
}

WLabelMovie::~WLabelMovie() = default;

void WLabelMovie::setFrameStyle(qint32 style)
{
    if (style < 0 || style > 3)
        return;
    mFrameStyle = style;
    update();
}

void WLabelMovie::setReadOnly(bool readOnly)
{
    mReadOnly = readOnly;
    if (readOnly)
        mResetButton->hide();
    update();
}

void WLabelMovie::setResetEnabled(bool enabled)
{
    if (enabled == mResetEnabled)
        return;
    mResetEnabled = enabled;
    // With the pointer already inside, no enterEvent will come to show the button, so it is shown
    // here.
    mResetButton->setVisible(isEditable() && mResetEnabled && underMouse());
}

QByteArray WLabelMovie::movieData() const
{
    // Built-in pictures and pixmaps carry a function for their bytes; a movie from setMovie is
    // read back from the buffer makeMovie gave it. With neither, the result is empty.
    if (mShown.bytes)
        return mShown.bytes();
    const auto *buffer = mShown.movie ? qobject_cast<QBuffer *>(mShown.movie->device()) : nullptr;
    return buffer ? buffer->data() : QByteArray();
}

// Leaves mShown empty for the caller to fill. The movie pointer is moved, never shared: it passes
// to mOld when visible and is deleted when hidden, so the final reset of mShown loses nothing. A
// replacement during a fade deletes the outgoing movie, restarts at 0 and goes on with the running
// timer.
void WLabelMovie::replaceShown()
{
    delete mOld.movie;
    mOld = Shown();
    if (isVisible()) {
        mOld = mShown;
        mTransition = 0.0;
        if (mFadeTimerId == 0)
            mFadeTimerId = startTimer(kFadeStepMs);
    } else {
        delete mShown.movie;
        mTransition = 1.0;
    }
    mShown = Shown();
}

void WLabelMovie::makeMovie(Shown &shown, const QByteArray &data, const QByteArray &format)
{
    auto *buffer = new QBuffer;
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    shown.movie = new QMovie(buffer, format, this);
    shown.format = format;
    // QMovie does not own its device, yet reads frames from it as it plays, and movieData reads it
    // too. As the movie's child, the buffer lives exactly as long as the movie.
    buffer->setParent(shown.movie);
    connect(shown.movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
}

void WLabelMovie::startMovie(QMovie *movie)
{
    movie->start();
    // A hidden movie waits on its first frame until showEvent resumes it.
    if (!isVisible())
        movie->setPaused(true);
}

void WLabelMovie::setMovie(const QByteArray &data, const QByteArray &format)
{
    // Empty data over a shown picture gets past this test, and replaceShown then lets the picture
    // go with nothing in its place.
    if (mShown.isEmpty() && data.isEmpty())
        return;
    if (!mShown.isEmpty() && movieData() == data)
        return;
    replaceShown();
    // Not started yet: reading the first frame is what asks the image-format plugins.
    if (!data.isEmpty())
        makeMovie(mShown, data, format);
    update();
}

void WLabelMovie::setBuiltInMovie(const QString &pngFile, const std::function<QByteArray()> &bytes,
                                  const QByteArray &format)
{
    // File name and format stand for the content, so the check need not call the bytes function.
    if (!pngFile.isEmpty() && !mShown.movie && mShown.stillFile == pngFile && mShown.format == format)
        return;
    replaceShown();
    mShown.stillFile = pngFile;
    mShown.bytes = bytes;
    mShown.format = format;
    update();
}

// Turns a stored picture into a running animation on request; the result is null when there is
// neither a movie nor a function for its bytes. Setting settled first keeps framePixmap from
// looking for a still later.
QMovie *WLabelMovie::movie()
{
    if (!mShown.movie && mShown.bytes)
        makeMovie(mShown, mShown.bytes(), mShown.format);
    if (mShown.movie && mShown.movie->state() == QMovie::NotRunning) {
        mShown.settled = true;
        startMovie(mShown.movie);
    }
    return mShown.movie;
}

namespace {

// Formats the toolkit reads by itself: a still picture in one of these needs no plugin.
bool readWithoutPlugins(const QByteArray &format)
{
    static const QByteArray own[] = {"png", "bmp", "ppm", "pgm", "pbm", "xbm", "xpm"};
    return std::find(std::begin(own), std::end(own), format) != std::end(own);
}

QPixmap stillPicture(QIODevice *device, QByteArray format)
{
    format = format.toLower();
    // peek leaves the position alone, so data without a named format can be recognised as PNG by
    // its signature.
    if (format.isEmpty() && device->peek(8) == QByteArray("\x89PNG\r\n\x1a\n", 8))
        format = "png";
    // A null result sends framePixmap on to start the movie.
    if (!readWithoutPlugins(format))
        return QPixmap();
    const qint64 at = device->pos();
    QImageReader reader(device, format);
    // Keeps the reader to the named format instead of trying others.
    reader.setAutoDetectImageFormat(false);
    QImage image;
    // A format that can animate is left to QMovie, as a still would show just one frame.
    if (!reader.supportsAnimation())
        image = reader.read();
    // The movie reads from this same device and may be started later, so it must find the position
    // unchanged.
    device->seek(at);
    return QPixmap::fromImage(image);
}

} // namespace

QPixmap WLabelMovie::framePixmap(Shown &shown)
{
    // The choice is made once per record: the built-in file first, then a still decoded from the
    // movie's data, and if neither gives a picture the movie is started. Later paintings reuse the
    // still or take the movie's current frame.
    if (!shown.settled) {
        shown.settled = true;
        if (!shown.stillFile.isEmpty())
            shown.still = pngPixmap(shown.stillFile);
        else if (shown.movie && shown.movie->state() == QMovie::NotRunning)
            shown.still = stillPicture(shown.movie->device(), shown.format);
        if (shown.still.isNull() && shown.movie && shown.movie->state() == QMovie::NotRunning)
            startMovie(shown.movie);
    }
    if (!shown.still.isNull())
        return shown.still;
    return shown.movie ? shown.movie->currentPixmap() : QPixmap();
}

void WLabelMovie::setMovieFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The empty format leaves it to the content to tell; a file that cannot be opened keeps the
    // present picture.
    setMovie(file.readAll(), QByteArray());
}

void WLabelMovie::setPixmap(const QPixmap &pixmap)
{
    if (pixmap.isNull()) {
        clearMovie();
        return;
    }
    // The same picture again (a view that updates its details) neither fades nor restarts.
    if (!mShown.movie && mShown.stillFile.isEmpty() && !mShown.still.isNull()
        && mShown.still.toImage() == pixmap.toImage())
        return;
    replaceShown();
    // Drawn as it is; its PNG bytes (encoding asks every image-format plugin) are made
    // only when asked for.
    mShown.still = pixmap;
    // The still is already final, so framePixmap must not look for another.
    mShown.settled = true;
    mShown.bytes = [pixmap] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        pixmap.save(&buffer, "PNG");
        return bytes;
    };
    update();
}

void WLabelMovie::abortTransition()
{
    // A running timer is left alone: its next tick finds the fade complete, frees mOld and stops.
    mTransition = 1.0;
    update();
}

void WLabelMovie::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != mFadeTimerId) {
        QWidget::timerEvent(event);
        return;
    }
    // Steps of 0.1 every 40 ms make a fade of roughly 400 ms.
    mTransition = qMin(mTransition + 0.1, 1.0);
    update();
    // The tick that completes the fade also ends it.
    if (mTransition >= 1.0) {
        delete mOld.movie;
        mOld = Shown();
        killTimer(mFadeTimerId);
        mFadeTimerId = 0;
    }
}

void WLabelMovie::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.save();
    QStyleOption option;
    option.initFrom(this);
    // Without the hover state, the background is not asked to react to the pointer when the widget
    // cannot be used.
    if (mReadOnly || !isEnabled())
        option.state &= ~QStyle::State_MouseOver;
    paintItemBackground(&painter, option, true);
    // The outgoing picture is painted first and the current one over it; each call sets the
    // painter's opacity, which restore() then undoes.
    paintFrame(rect(), &painter, nullptr, false);
    paintFrame(rect(), &painter, nullptr, true);
    painter.restore();
}

void WLabelMovie::paintFrame(const QRect &rect, QPainter *painter, QRect *placed, bool current)
{
    Shown &shown = current ? mShown : mOld;
    if (shown.isEmpty())
        return;
    // The two opacities add up to 1: at 0.3 the new picture has 0.3 and the old 0.7. Anything
    // under 0.1 counts as invisible.
    double opacity = current ? mTransition : 1.0 - mTransition;
    if (opacity < 0.1)
        opacity = 0.0;
    if (opacity > 1.0)
        opacity = 1.0;
    // framePixmap is called even at opacity 0, so a new picture is decoded or its movie started at
    // the fade's first painting.
    QPixmap pixmap = fitPixmap(framePixmap(shown), rect, mFrameStyle);
    // Centres the picture: 60 pixels in a width of 100 start at 50 - 30 = 20. One that is too
    // large starts at 0 rather than at a negative place.
    const int x = qMax(0, rect.left() + rect.width() / 2 - pixmap.width() / 2);
    const int y = qMax(0, rect.top() + rect.height() / 2 - pixmap.height() / 2);
    if (placed)
        *placed = QRect(QPoint(x, y), pixmap.size());
    painter->setOpacity(opacity);
    if (opacity == 0.0 || pixmap.isNull())
        return;
    if (!isEnabled()) {
        QStyleOption option;
        option.initFrom(this);
        pixmap = style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
    }
    painter->drawPixmap(x, y, pixmap);
}

void WLabelMovie::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEditable()) {
        event->accept();
        emit clicked();
        return;
    }
    // Ignored releases go on to the parent widget.
    event->ignore();
}

void WLabelMovie::enterEvent(QEnterEvent *event)
{
    if (isEditable() && mResetEnabled)
        mResetButton->show();
    QWidget::enterEvent(event);
}

void WLabelMovie::leaveEvent(QEvent *event)
{
    mResetButton->hide();
    QWidget::leaveEvent(event);
}

void WLabelMovie::placeResetButton()
{
    mResetButton->move(width() - mResetButton->sizeHint().width() - 4, 4);
}

void WLabelMovie::resizeEvent(QResizeEvent *event)
{
    placeResetButton();
    QWidget::resizeEvent(event);
}

void WLabelMovie::contextMenuEvent(QContextMenuEvent *event)
{
    if (!isEditable())
        return;
    const QMimeData *data = QApplication::clipboard()->mimeData();
    bool offer = false;
    const QString file = singleLocalFile(data);
    // With a single URL the file alone decides, even if the clipboard also holds image data; a URL
    // that is not local gives an empty name, which cannot be read.
    if (data && data->hasUrls() && data->urls().size() == 1)
        offer = QImageReader(file).canRead();
    else
        offer = data && data->hasImage();
    if (!offer)
        return;
    QMenu menu(this);
    menu.addAction(tr("Paste image"), this, &WLabelMovie::dropImageFromClipboard);
    menu.exec(event->globalPos());
}

void WLabelMovie::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Only the number of URLs is checked; whether the file is an image is left to whoever handles
    // fileDropped.
    if (isEditable() && data->hasUrls() && data->urls().size() == 1)
        event->acceptProposedAction();
    else
        event->ignore();
}

void WLabelMovie::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!isEditable() || !data->hasUrls() || data->urls().size() != 1)
        return;
    event->acceptProposedAction();
    emit fileDropped(data->urls().first().toLocalFile());
}

void WLabelMovie::showEvent(QShowEvent *event)
{
    // Only a paused movie is resumed. One not yet started stays so until framePixmap or movie()
    // starts it.
    if (mShown.movie && mShown.movie->state() == QMovie::Paused)
        mShown.movie->setPaused(false);
    QWidget::showEvent(event);
}

void WLabelMovie::hideEvent(QHideEvent *event)
{
    if (mShown.movie && mShown.movie->state() == QMovie::Running)
        mShown.movie->setPaused(true);
    QWidget::hideEvent(event);
}

void WLabelMovie::browse()
{
    QString filters;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        filters += QStringLiteral("*.") + QString::fromLatin1(format).toLower() + QLatin1Char(' ');
    // Removes the trailing space, giving a list such as "*.bmp *.png".
    filters = filters.simplified();

    QSettings *settings = KCurrentNetwork::settings();
    QString start = settings ? settings->value(QLatin1String(kDirectoryKey)).toString() : QString();
    // The remembered value is the last chosen file's full path, not its directory. While that file
    // exists the dialog opens on it; otherwise, or without settings, it opens in the pictures
    // folder.
    if (start.isEmpty() || !QDir(start).exists(start))
        start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString file = QFileDialog::getOpenFileName(this, tr("Choose image"), start, tr("Images (%1)").arg(filters));
    if (file.isEmpty())
        return;
    const QString absolute = QFileInfo(file).absoluteFilePath();
    if (settings)
        settings->setValue(QLatin1String(kDirectoryKey), absolute);
    emit fileDropped(absolute);
}

void WLabelMovie::dropImageFromClipboard()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    // Image data is preferred when the clipboard offers both an image and a URL.
    if (data->hasImage()) {
        emit imageDropped(qvariant_cast<QImage>(data->imageData()));
        return;
    }
    if (data->hasUrls() && data->urls().size() == 1)
        emit fileDropped(data->urls().first().toLocalFile());
}

void WLabelMovie::dropImageFromFile(const QString &path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QImageReader reader(path);
    // The content counts rather than the extension, so a PNG named .jpg is still read.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    // The cursor is restored before the signal, so slots that open a dialog do not run under the
    // wait cursor. An unreadable file sends no signal.
    QApplication::restoreOverrideCursor();
    if (!image.isNull())
        emit imageDropped(image);
}
