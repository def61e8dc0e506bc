#pragma once
#include <QPointer>
#include <QWidget>

class WDialog;

// Reports an error: as a red balloon pointing at the input field it concerns (the
// anchor), or as an error dialog with a Help button. Built from a server command status
// or from a title and a text.
// Texts: the title is plain text; the text is shown as rich text when it looks like
// markup, so callers HTML-escape every part of it that comes from outside. The detail of
// a status (the e-mail address of EMAIL_NOT_VALIDATED) is plain text and escaped here.
class WError : public QWidget
{
    Q_OBJECT
public:
    WError(qint32 code, const QString &detail, QWidget *parent, QWidget *anchor, bool selectAll);
    WError(const QString &title, const QString &text, QWidget *parent, QWidget *anchor, bool selectAll);

    static WError *showError(const QString &title, const QString &text, QWidget *parent = nullptr,
                             QWidget *anchor = nullptr, bool selectAll = false);
    static WError *showCommandError(qint32 code, QWidget *parent = nullptr, QWidget *anchor = nullptr,
                                    bool selectAll = false);
    static WError *showCommandError(qint32 code, const QString &detail, QWidget *parent = nullptr,
                                    QWidget *anchor = nullptr, bool selectAll = false);

    // The title and text a server status is shown with (the text may start with a marker
    // of the dialog variant), and whether the status may point at an input field.
    static QString commandTitle(qint32 code);
    static QString commandText(qint32 code, const QString &detail);
    static bool commandKeepsAnchor(qint32 code);

    qint32 code() const { return mCode; }
    QString title() const { return mTitle; }
    QString text() const { return mText; }
    bool isBalloon() const { return mAnchor != nullptr; }
    QWidget *anchor() const { return mAnchor; }
    WDialog *dialog() const { return mDialog; }

signals:
    void newEmailWanted();

public slots:
    void callHelp();
    void callUpdate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build(QWidget *anchor, bool selectAll);
    void buildBalloon(QWidget *anchor, bool selectAll);
    void buildDialog();

    qint32 mCode = 0;
    QString mTitle;
    QString mText;
    QPointer<QWidget> mAnchor;
    QPointer<QWidget> mComboEdit;
    QPointer<WDialog> mDialog;
};
