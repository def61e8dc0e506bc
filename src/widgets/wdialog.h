#pragma once
#include <QDialog>
#include <QDialogButtonBox>
#include <QMargins>
#include <QTimeLine>

class QStackedLayout;
class WProgress;
class WTitleButton;
class WWindowTitle;

// Base of every dialog: frameless, with its own title bar, a painted title and subtitle,
// an optional picture at the top left, a white content panel, a button box along the
// bottom, fades in and out, and a progress mode with an overlay over the contents.
// Title, subtitle and progress texts are plain text.
class WDialog : public QDialog
{
    Q_OBJECT
public:
    enum EDialogFlag {
        DELETE_ON_CLOSE = 0x01,
        MODAL = 0x02,
        NO_BUTTONS = 0x04,
        WIDE_MARGINS = 0x08,
        TAB_LAYOUT = 0x10,
        NO_WAIT_SUBTITLE = 0x20,
    };

    explicit WDialog(QWidget *parent = nullptr, qint32 flags = DELETE_ON_CLOSE | MODAL);
    WDialog(QDialogButtonBox::StandardButtons buttons, QWidget *parent = nullptr,
            qint32 flags = DELETE_ON_CLOSE | MODAL);
    ~WDialog() override;

    virtual void retranslate();

    QString title() const { return mTitle; }
    QString subTitle() const { return mSubTitle; }
    // The subtitle as drawn: "Please wait" while a progress runs.
    QString shownSubTitle() const;
    void setTitle(const QString &title);
    void setSubTitle(const QString &subTitle);
    void setPixmap(const QPixmap &pixmap);
    void setSideWidget(QWidget *widget);
    QWidget *sideWidget() const { return mSideWidget; }

    void setButtons(QDialogButtonBox::StandardButtons buttons);
    void restoreButtons();
    QDialogButtonBox *buttonBox() const { return mButtonBox; }
    QDialogButtonBox::StandardButtons standardButtons() const { return mStandardButtons; }
    WTitleButton *addTitleButton(const QIcon &icon, const QString &text);
    WWindowTitle *windowTitleBar() const { return mWindowTitle; }
    void setLeftExtra(int extra);
    int leftExtra() const { return mLeftExtra; }
    int headerHeight() const { return mHeaderHeight; }
    int buttonAreaHeight() const { return mButtonAreaHeight; }
    qint32 flags() const { return mFlags; }
    QMargins baseMargins() const { return mMargins; }

    void startProgress(const QString &text, QDialogButtonBox::StandardButtons buttons);
    void setProgressText(const QString &text);
    void finishProgress(const QString &text, QDialogButtonBox::StandardButtons buttons);
    void stopProgress();
    // A determinate bar on the progress overlay (nothing outside progress mode).
    void setProgressRange(int minimum, int maximum);
    void setProgressValue(int value);
    bool isInProgress() const { return mProgress != nullptr; }
    // Answered and fading out: it takes no new question.
    bool isClosing() const { return mFadeOut.state() == QTimeLine::Running; }
    WProgress *progress() const { return mProgress; }
    int progressCount() const { return mProgressCount; }

    QFont titleFont() const;
    QSize sizeHint() const override;

public slots:
    void setVisible(bool visible) override;
    void done(int result) override;
    void deleteProgress();
    void setOpacity(qreal opacity);
    void finishDone();

protected:
    // The dialog's layout: a stack of pages in a frameless scroll area filling the content
    // panel. On a screen smaller than the pages they scroll, and the buttons stay in view.
    QStackedLayout *makePageStack();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyMargins();
    int sideExtra() const;
    // The white content panel with its one-pixel edge, painted opaque.
    QRect panelRect() const;
    int layoutLeftMargin() const;
    bool subTitleFits(int width) const;

    QString mTitle;
    QString mSubTitle;
    // The subtitle's advance as the size hint measured it, until the subtitle or the font
    // changes: a subtitle that fits is painted without being measured again for eliding.
    mutable int mSubTitleAdvance = -1;
    QWidget *mSideWidget = nullptr;
    QTimeLine mFadeIn;
    QTimeLine mFadeOut;
    WWindowTitle *mWindowTitle = nullptr;
    QPoint mDragOffset;
    QDialogButtonBox *mButtonBox = nullptr;
    QDialogButtonBox::StandardButtons mStandardButtons;
    int mProgressCount = 0;
    WProgress *mProgress = nullptr;
    qint32 mFlags = 0;
    QMargins mMargins;
    int mHeaderHeight = 0;
    int mExtraMargin = 0;
    int mButtonAreaHeight = 0;
    int mLeftExtra = 0;
};
