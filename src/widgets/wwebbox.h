#pragma once
#include <QImage>
#include <QUrl>
#include <QWidget>

class QLabel;
class QNetworkReply;
class WWebView;

// A small box for one page of the website (a banner, a logo). The page is fetched first:
// a picture is drawn as it is, with no web engine loaded; any other answer goes to a web
// view made then and given the fetched bytes, so the website is asked once. Links are
// the view's (linkClicked); a picture is no link.
class WWebBox : public QWidget
{
    Q_OBJECT
public:
    enum EShows {
        Nothing,
        Picture,
        Page,
        Text
    };

    explicit WWebBox(QWidget *parent = nullptr);
    ~WWebBox() override;

    // Fetches the page anew; what shows stays until the answer is there. Under test, an
    // address that is not a loopback IP literal is never looked up: the load fails.
    void load(const QUrl &url);
    void stop();
    // A line of text in a colour, drawn without the web engine; the view, if any, hides.
    void showText(const QString &text, const QColor &colour);

    EShows shows() const { return mShows; }
    QImage picture() const { return mPicture; }
    // The web view made for an answer that is not a picture; null before one came.
    WWebView *view() const { return mView; }
    QLabel *textLabel() const { return mText; }

    // A picture is refused above these: it is no picture for a small box.
    static constexpr qint64 MaxPictureBytes = 1024 * 1024;
    static constexpr qint64 MaxPicturePixels = 1024 * 1024;

signals:
    void loadStarted();
    void loadFinished(bool ok);
    // A load that ended in success or failure; one the view stopped says nothing here.
    void loadEnded(bool succeeded);
    void linkClicked(const QUrl &url);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void dropReply();
    void replyHeaders();
    void replyProgress(qint64 received);
    void replyFinished();
    void fail();
    void showPicture(const QImage &picture);
    void showPage(const QByteArray &bytes, const QString &mimeType, const QUrl &base);
    void showView();
    void ensureView();
    void setShows(EShows shows);

    QNetworkReply *mReply = nullptr;
    bool mPictureAnswer = false;
    EShows mShows = Nothing;
    QImage mPicture;
    WWebView *mView = nullptr;
    QLabel *mText = nullptr;
};
