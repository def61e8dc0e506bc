/*
 * Draws one block of rich text beside an optional 16 pixel status picture. Both setTable() and
 * setSummary() settle the picture first and then pass through setHtml(), which alone decides
 * between showing the new text at once and fading the old one out. During a fade the timer raises
 * mFade from 0 to 1, and paintEvent() draws the previous text with the remaining opacity.
 */
#include "mainwindow/ui/witemdetailsmain.h"

#include "core/pngpicture.h"
#include "widgets/wlabelmovie.h"

#include <QPainter>
#include <QTextDocument>

WItemDetailsMain::WItemDetailsMain(QWidget *parent)
    : QWidget(parent)
    , mStatusIcon(new WLabelMovie(0, this))
{
    mStatusIcon->setFrameStyle(0);
    mStatusIcon->setGeometry(0, 0, 16, 16);
    mFadeTimer.setInterval(40);
    connect(&mFadeTimer, &QTimer::timeout, this, &WItemDetailsMain::onTimeout);
}

void WItemDetailsMain::setTable(const QString &html)
{
    mStatusIcon->clearMovie();
    setHtml(0, html);
}

void WItemDetailsMain::setSummary(const QString &text)
{
    struct TMarker
    {
        QLatin1String marker;
        QString picture;
        bool animated;
    };
    static const TMarker markers[] = {
        {QLatin1String("[UPDATING]"), QStringLiteral(":/icons/updating_16x16.gif"), true},
        {QLatin1String("[WARNING]"), QStringLiteral(":/icons/warning_16x16.png"), false},
        {QLatin1String("[INFO]"), QStringLiteral(":/icons/info"), false},
    };
    QString rest = text;
    double offset = 0;
    bool marked = false;
    // Only one marker is taken, and only at the very start. "[INFO]Ready" shows the picture and
    // "Ready", moved 18 pixels right: 16 for the picture and 2 for a gap.
    for (const TMarker &m : markers) {
        if (!rest.startsWith(m.marker))
            continue;
        rest.remove(0, m.marker.size());
        offset = 18;
        if (m.animated)
            mStatusIcon->setMovieFile(m.picture);
        else
            mStatusIcon->setPixmap(pngPixmap(m.picture));
        marked = true;
        break;
    }
    if (!marked)
        mStatusIcon->clearMovie();
    if (!rest.isEmpty()) {
        const QString grey = palette().color(QPalette::Disabled, QPalette::Text).name();
        // The summary is plain text.
        rest = QStringLiteral("<td><font color=\"%1\">%2</font></td>").arg(grey, rest.toHtmlEscaped());
    }
    setHtml(offset, rest);
}

void WItemDetailsMain::setHtml(double offset, const QString &html)
{
    // The same content again changes nothing, so a refresh during a fade doesn't cut it short.
    if (html == mHtml && offset == mOffset)
        return;
    // Only a text that vanishes on screen fades; the old one is kept for that. A fade of 1 shows
    // new text at once and hides the previous one.
    if (isVisible() && html.isEmpty()) {
        mPreviousHtml = mHtml;
        mPreviousOffset = mOffset;
        mFade = 0;
        mFadeTimer.start();
    } else {
        mFade = 1;
        mStatusIcon->abortTransition();
    }
    mHtml = html;
    mOffset = offset;
    update();
}

void WItemDetailsMain::onTimeout()
{
    // Steps of 0.1 every 40 ms make the fade last about 0.4 s. The cap keeps the opacities within
    // 0 and 1.
    mFade = qMin(mFade + 0.1, 1.0);
    if (mFade >= 1.0)
        mFadeTimer.stop();
    update();
}

void WItemDetailsMain::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(font());
    auto draw = [&](const QString &html, double offset, double opacity) {
        if (html.isEmpty() || opacity <= 0)
            return;
        document.setHtml(html);
        painter.save();
        painter.setOpacity(opacity);
        painter.translate(offset, 0);
        document.drawContents(&painter);
        painter.restore();
    };
    draw(mPreviousHtml, mPreviousOffset, 1 - mFade);
    draw(mHtml, mOffset, mFade);
}
