#pragma once
#include "core/picturefit.h"
#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QMovie;
class QToolButton;

// The program's picture label: a still picture or an animation given as bytes, with a
// cross-fade from the previous picture, one of four frame styles (0 plain, 1 photo frame,
// 2 and 3 rounded tile on the avatar background), and, when editable, a picture can be
// dropped, browsed for or pasted. The label only reports what the user picked
// (fileDropped, imageDropped); its owner decides what to keep.
class WLabelMovie : public QWidget
{
    Q_OBJECT
public:
    explicit WLabelMovie(qint32 frameStyle = 0, QWidget *parent = nullptr);
    ~WLabelMovie() override;

    qint32 frameStyle() const { return mFrameStyle; }
    void setFrameStyle(qint32 style);
    bool isReadOnly() const { return mReadOnly; }
    void setReadOnly(bool readOnly);
    bool isResetEnabled() const { return mResetEnabled; }
    void setResetEnabled(bool enabled);

    void clearMovie() { setMovie(QByteArray(), QByteArray()); }
    void setMovieFile(const QString &path);
    void setPixmap(const QPixmap &pixmap);
    // One of our own PNG pictures, shown from its file; its bytes (which the program
    // makes by encoding it, a step that loads every image-format plugin) are made only
    // when asked for.
    void setBuiltInMovie(const QString &pngFile, const std::function<QByteArray()> &bytes, const QByteArray &format);

    // The movies, started when first asked for or drawn.
    QMovie *movie();
    QMovie *oldMovie() const { return mOld.movie; }
    QByteArray movieData() const;
    double transition() const { return mTransition; }
    QToolButton *resetButton() const { return mResetButton; }

    virtual void paintFrame(const QRect &rect, QPainter *painter, QRect *placed, bool current);

signals:
    void resetClicked();
    void clicked();
    void fileDropped(const QString &path);
    void imageDropped(const QImage &image);

public slots:
    void setMovie(const QByteArray &data, const QByteArray &format);
    void abortTransition();
    void browse();
    void dropImageFromClipboard();
    void dropImageFromFile(const QString &path);

protected:
    void timerEvent(QTimerEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // A picture shown: a movie over its bytes, started only when a frame is needed, and
    // a still form drawn instead where one can be read without the image-format plugins.
    struct Shown
    {
        QMovie *movie = nullptr;
        QPixmap still;
        QString stillFile;
        std::function<QByteArray()> bytes;
        QByteArray format;
        bool settled = false;

        bool isEmpty() const { return !movie && !bytes; }
    };

    bool isEditable() const { return isEnabled() && !mReadOnly; }
    void placeResetButton();
    void replaceShown();
    void makeMovie(Shown &shown, const QByteArray &data, const QByteArray &format);
    void startMovie(QMovie *movie);
    QPixmap framePixmap(Shown &shown);

    QToolButton *mResetButton = nullptr;
    Shown mOld;
    Shown mShown;
    double mTransition = 1.0;
    qint32 mFrameStyle = 0;
    bool mReadOnly = true;
    bool mResetEnabled = false;
    int mFadeTimerId = 0;
};

// fitImage and fitPixmap, which users' pictures need without any window, are in
// core/picturefit.h.
