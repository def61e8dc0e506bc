/*
 * Shows a web page, a single picture or a plain text in one widget, fetching the address itself to
 * learn which of the first two it is. load() starts the request; the headers choose the size
 * limit, and the finished answer is either decoded and painted here or handed to a WWebView. An
 * answer too large to hand over, if it is neither a picture nor an error, is loaded by the view
 * itself. mReply is the one request in progress, and a null value makes late calls return at once.
 * Each outcome hides or clears what the others displayed before setShows() records the new state.
 */
#include "widgets/wwebbox.h"

#include "widgets/wwebview.h"

#include "core/klog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHostAddress>
#include <QImageReader>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// One for every box: the application's proxy settings, as the web engine takes them.
QNetworkAccessManager *webBoxAccess()
{
    // The application owns the manager; the guarded pointer turns null when it is destroyed, so a
    // later call makes a new one instead of using a dangling pointer.
    static QPointer<QNetworkAccessManager> access;
    if (!access)
        access = new QNetworkAccessManager(QCoreApplication::instance());
    return access;
}

bool fetchAllowed(const QUrl &url)
{
    return !QStandardPaths::isTestModeEnabled() || QHostAddress(url.host()).isLoopback();
}

// "text/html; charset=UTF-8" as the engine takes a document's type.
QString documentType(const QByteArray &header)
{
    QStringList parts;
    for (const QByteArray &part : header.split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts << QString::fromLatin1(trimmed);
    }
    // Parts are rejoined without blanks, giving "text/html;charset=UTF-8"; an empty header counts
    // as HTML.
    return parts.isEmpty() ? QStringLiteral("text/html") : parts.join(u';');
}

} // namespace

WWebBox::WWebBox(QWidget *parent)
    : QWidget(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

WWebBox::~WWebBox()
{
    // The reply belongs to the shared manager and would otherwise go on downloading after the box
    // is gone.
    dropReply();
}

void WWebBox::load(const QUrl &url)
{
    dropReply();
    if (mView)
        mView->stop();
    emit loadStarted();
    if (!fetchAllowed(url)) {
        qCWarning(lcWidgets) << "website page outside this computer not fetched under test";
        // Queued, so that the failure signals come after load() has returned, as they do for a
        // real request.
        QMetaObject::invokeMethod(
            this, [this] { fail(); }, Qt::QueuedConnection);
        return;
    }
    // Until the headers arrive, the limit for pages applies.
    mPictureAnswer = false;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = webBoxAccess()->get(request);
    mReply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &WWebBox::replyHeaders);
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64) { replyProgress(received); });
    connect(reply, &QNetworkReply::finished, this, &WWebBox::replyFinished);
    connect(reply, &QNetworkReply::redirected, this, [reply](const QUrl &to) {
        // Unlike dropReply(), this leaves the signals connected, so the abort reaches
        // replyFinished() as an error and the load ends in fail().
        if (!fetchAllowed(to))
            reply->abort();
    });
}

void WWebBox::stop()
{
    dropReply();
    if (mView)
        mView->stop();
}

void WWebBox::dropReply()
{
    if (!mReply)
        return;
    QNetworkReply *reply = mReply;
    mReply = nullptr;
    // abort() emits finished at once, so the box disconnects first; otherwise a dropped request
    // would be reported. Deletion is deferred because this can run inside one of the reply's own
    // signals.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void WWebBox::replyHeaders()
{
    if (!mReply)
        return;
    // Lower-cased, since media types ignore case: "Image/PNG" is a picture too.
    mPictureAnswer =
        mReply->header(QNetworkRequest::ContentTypeHeader).toByteArray().trimmed().toLower().startsWith("image/");
    const QVariant length = mReply->header(QNetworkRequest::ContentLengthHeader);
    // A declared length over the limit ends the request here, before the body is downloaded. The
    // call may clear mReply, so nothing may use it afterwards.
    if (length.isValid())
        replyProgress(length.toLongLong());
}

void WWebBox::replyProgress(qint64 received)
{
    if (!mReply || received <= (mPictureAnswer ? MaxPictureBytes : WWebView::MaxInMemoryContent))
        return;
    // Read now, because dropReply() clears mReply and gives up the reply.
    const QUrl url = mReply->url();
    const int status = mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool picture = mPictureAnswer;
    dropReply();
    if (picture || status >= 400) {
        qCWarning(lcWidgets) << "website picture refused: larger than" << MaxPictureBytes << "bytes";
        fail();
        return;
    }
    // Too large to hand over: the view asks for the page itself.
    showView();
    mView->loadPage(url);
}

void WWebBox::replyFinished()
{
    QNetworkReply *reply = mReply;
    // Ignores a finish that isn't from the current request.
    if (!reply || sender() != reply)
        return;
    mReply = nullptr;
    reply->deleteLater();
    // HTTP answers of 400 and above count as errors too, so a server's error page is not shown.
    if (reply->error() != QNetworkReply::NoError) {
        fail();
        return;
    }
    const QByteArray bytes = reply->readAll();
    if (!mPictureAnswer) {
        showPage(bytes, documentType(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()), reply->url());
        return;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The size is checked before decoding, so that a small file can't unfold into a huge image.
    // The product needs 64 bits: 50000 by 50000 is 2,500,000,000, more than a 32-bit int holds.
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPicturePixels) {
        qCWarning(lcWidgets) << "website picture refused:" << size << "is too large";
        fail();
        return;
    }
    const QImage picture = reader.read();
    // Checked again on the decoded image, as some formats don't tell their size beforehand.
    if (picture.isNull() || qint64(picture.width()) * picture.height() > MaxPicturePixels) {
        qCWarning(lcWidgets) << "website picture refused:" << reader.errorString();
        fail();
        return;
    }
    showPicture(picture);
}

void WWebBox::fail()
{
    mPicture = QImage();
    if (mView)
        mView->hide();
    if (mText)
        mText->hide();
    // The state is set before the signals, so their receivers already find the box empty.
    setShows(Nothing);
    emit loadFinished(false);
    emit loadEnded(false);
}

void WWebBox::showPicture(const QImage &picture)
{
    // The engine's view has nothing more to show here.
    delete mView;
    mView = nullptr;
    if (mText)
        mText->hide();
    mPicture = picture;
    setShows(Picture);
    emit loadFinished(true);
    emit loadEnded(true);
}

void WWebBox::showPage(const QByteArray &bytes, const QString &mimeType, const QUrl &base)
{
    showView();
    // No end of loading is emitted here: it comes from the view, through the connections made in
    // ensureView().
    mView->setContent(bytes, mimeType, base);
}

void WWebBox::showView()
{
    ensureView();
    if (mText)
        mText->hide();
    // Releases the picture's memory, as the view now covers the box.
    mPicture = QImage();
    mView->show();
    setShows(Page);
}

void WWebBox::ensureView()
{
    if (mView)
        return;
    mView = WWebView::create(this, false);
    layout()->addWidget(mView);
    connect(mView, &WWebView::loadFinished, this, &WWebBox::loadFinished);
    connect(mView, &WWebView::loadEnded, this, &WWebBox::loadEnded);
    connect(mView, &WWebView::linkClicked, this, &WWebBox::linkClicked);
}

void WWebBox::showText(const QString &text, const QColor &colour)
{
    // A request still running would replace the text when it finished. No load signal is emitted
    // for the dropped one.
    dropReply();
    if (!mText) {
        mText = new QLabel(this);
        mText->setTextFormat(Qt::PlainText);
        mText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Where a page's text would start.
        mText->setContentsMargins(8, 8, 8, 8);
        layout()->addWidget(mText);
    }
    QPalette palette = mText->palette();
    palette.setColor(QPalette::WindowText, colour);
    mText->setPalette(palette);
    mText->setText(text);
    if (mView)
        mView->hide();
    mPicture = QImage();
    mText->show();
    setShows(Text);
}

void WWebBox::setShows(EShows shows)
{
    mShows = shows;
    update();
}

void WWebBox::paintEvent(QPaintEvent *)
{
    if (mShows != Picture || mPicture.isNull())
        return;
    // Never enlarged; a larger one is fitted, keeping its shape.
    QSize size = mPicture.size();
    // An 800 by 600 picture in a box of 400 by 400 becomes 400 by 300 and is drawn from y = 50;
    // one of 100 by 100 keeps its size and starts at (150, 150).
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), mPicture);
}
