#pragma once
#include <QLineEdit>

class WLineEditButton;

// The one-line field for filtering and searching: a clear button while it holds text, a
// search button for kind 2, a grey hint while it is empty and unfocused, and an optional
// flat look with its own rounded frame.
class WLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum EKind {
        FILTER = 1,
        SEARCH = 2
    };

    explicit WLineEdit(qint32 kind, QWidget *parent = nullptr);

    qint32 kind() const { return mKind; }
    QString hintText() const { return mHintText; }
    void setHintText(const QString &text);
    bool isFlat() const { return mFlat; }
    void setFlat(bool flat);
    WLineEditButton *clearButton() const { return mClearButton; }
    WLineEditButton *searchButton() const { return mSearchButton; }
    // Whether the hint shows now: empty, unfocused and a hint to show.
    bool isHintShown() const;

    QSize minimumSizeHint() const override;
    // Wide enough for the whole hint text, in the language shown.
    QSize sizeHint() const override;
    // The narrowest width that shows the whole hint text.
    int hintWidth() const;

signals:
    void clearClicked();

public slots:
    void clearFromClearButton();
    void showHideClearButton();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qint32 mKind;
    WLineEditButton *mClearButton = nullptr;
    WLineEditButton *mSearchButton = nullptr;
    QString mHintText;
    bool mFlat = false;
};
