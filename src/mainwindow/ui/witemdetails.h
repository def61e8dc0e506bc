#pragma once
#include <QModelIndex>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAbstractItemView;
class QLabel;
class QTextBrowser;
class QUrl;
class WItemDetailsMain;
class WItemDetailsProgress;
class WLabel;
class WLabelMovie;
class WRating;
class WStackedPage;

// The strip under an item view that describes its selection: a thumbnail, a title with an
// optional rating, and a stack of pages (summary, transfer progress, comments, info) of
// which only those with something to show are enabled. Everything is read through the
// item roles of the view's model; the rating and the thumbnail are written back there.
class WItemDetails : public QWidget
{
    Q_OBJECT
public:
    WItemDetails(QAbstractItemView *view, QWidget *parent);
    ~WItemDetails() override;

    QSize sizeHint() const override;
    // Steps to the next enabled page among 1-3 with animation; false when nothing moved.
    bool showNextPage();

    WLabelMovie *thumbnail() const { return mThumbnail; }
    WRating *rating() const { return mRating; }
    WLabel *title() const { return mTitle; }
    WStackedPage *pages() const { return mStack; }
    WItemDetailsMain *summaryPage() const { return mSummary; }
    WItemDetailsProgress *progressPage() const { return mProgress; }
    QTextBrowser *commentsPage() const { return mComments; }
    QLabel *infoPage() const { return mInfo; }

    // A table row: kind 0 opens a row with the first of two pairs, kind 1 closes it with
    // the second, kind 2 is a pair alone in its row. The value is rich text.
    static QString tableRow(const QString &label, const QString &value, int kind, const QPalette &palette);

public slots:
    void updateDetailsFromView();
    void checkData(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void checkInsertRemove();
    void changeRating(qint32 rating);
    void changeThumbnail(const QImage &image);
    void resetThumbnail();
    void goToUrl(const QUrl &url);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QModelIndexList selectedRows() const;
    QAbstractItemModel *sourceModel() const;
    bool isUserList() const;
    void updateThumbnail(const QModelIndexList &rows);
    void updateTitle(const QModelIndexList &rows);
    void updateRating(const QModelIndexList &rows);
    bool updateSummary(const QModelIndexList &rows);
    bool updateProgress(const QModelIndexList &rows);
    bool updateComments(const QModelIndexList &rows);
    bool updateInfo(const QModelIndexList &rows);
    void enablePage(QWidget *page, bool hasContent);

    QPointer<QAbstractItemView> mView;
    QTimer mSelectionTimer;
    QTimer mChangeTimer;
    WLabelMovie *mThumbnail;
    WRating *mRating;
    WLabel *mTitle;
    WStackedPage *mStack;
    WItemDetailsMain *mSummary;
    WItemDetailsProgress *mProgress;
    QTextBrowser *mComments;
    QLabel *mInfo;
    QWidget *mNewlyEnabled = nullptr;
    QString mComments155;
};
