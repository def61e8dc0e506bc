#pragma once
#include <QTimer>
#include <QWidget>

class WLabelMovie;

// The details pane's summary page: a table of totals or the shown place's summary text,
// optionally behind a status picture; an emptied text fades out.
class WItemDetailsMain : public QWidget
{
    Q_OBJECT
public:
    explicit WItemDetailsMain(QWidget *parent = nullptr);

    void setTable(const QString &html);
    // A leading "[UPDATING]", "[WARNING]" or "[INFO]" becomes the status picture.
    void setSummary(const QString &text);
    void setHtml(double offset, const QString &html);

    QString html() const { return mHtml; }
    double offset() const { return mOffset; }
    QString previousHtml() const { return mPreviousHtml; }
    double fade() const { return mFade; }
    WLabelMovie *statusIcon() const { return mStatusIcon; }

public slots:
    void onTimeout();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WLabelMovie *mStatusIcon;
    QString mPreviousHtml;
    double mPreviousOffset = 0;
    QString mHtml;
    double mOffset = 0;
    QTimer mFadeTimer;
    double mFade = 1.0;
};
