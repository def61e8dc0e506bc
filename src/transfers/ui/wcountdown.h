#pragma once
#include "widgets/wdialog.h"

#include <QTimer>

class QLabel;
class QProgressBar;

// Counts down before the computer is shut down after the marked transfers completed,
// beeping in the last seconds; accepted at zero, rejected by Cancel.
class WCountDown : public WDialog
{
    Q_OBJECT
public:
    static constexpr qint16 Seconds = 30;

    explicit WCountDown(QWidget *parent = nullptr);

    qint16 seconds() const { return mSeconds; }
    QString text() const;
    // Tests shorten the second.
    void setInterval(int ms) { mTimer.setInterval(ms); }

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void onTimeout();

private:
    void showText();

    qint16 mSeconds = Seconds;
    QTimer mTimer;
    QLabel *mLabel = nullptr;
    QProgressBar *mBar = nullptr;
};
