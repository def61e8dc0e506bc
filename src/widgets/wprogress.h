#pragma once
#include <QWidget>

// The busy overlay: veils its parent's contents, turns a ring of orange dots beside a
// running text, cross-fades to a final text and finally fades out. Both texts are plain
// text.
class WProgress : public QWidget
{
    Q_OBJECT
public:
    enum EState {
        RUNNING = 0,
        FINISHED = 1,
        FADING_OUT = 2
    };

    explicit WProgress(QWidget *parent);
    ~WProgress() override;

    int state() const { return mState; }
    QString text() const { return mText; }
    QString finishText() const { return mFinishText; }
    int tick() const { return mTick; }
    double opacity() const { return mOpacity; }
    double textOpacity() const { return mTextOpacity; }
    double spinnerOpacity() const { return mSpinnerOpacity; }
    double finishOpacity() const { return mFinishOpacity; }
    int spinnerRadius() const;
    // A determinate bar below the text, for work that knows its size; none until a range
    // is set.
    bool hasBar() const { return mMaximum > mMinimum; }
    int minimum() const { return mMinimum; }
    int maximum() const { return mMaximum; }
    int value() const { return mValue; }
    void setRange(int minimum, int maximum);
    void setValue(int value);

signals:
    void fadedOut();

public slots:
    void start(const QString &text);
    void finish(const QString &text);
    void fadeOut();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitToParent();
    void paintSpinner(QPainter &painter, int radius) const;

    QString mFinishText;
    QString mText;
    int mTimer = -1;
    int mState = RUNNING;
    int mTick = 0;
    double mOpacity = 1.0;
    double mTextOpacity = 1.0;
    double mSpinnerOpacity = 1.0;
    double mFinishOpacity = 0.0;
    int mMinimum = 0;
    int mMaximum = 0;
    int mValue = 0;
};
