#pragma once
#include <QVariant>
#include <QWidget>

class KNavHistory;
class QAction;
class WBarButton;
class WPath;

// The navigation bar above the object page: back and forward, enabled by the history,
// and the breadcrumb of the place shown.
class WNav : public QWidget
{
    Q_OBJECT
public:
    WNav(KNavHistory *history, QWidget *parent = nullptr);
    ~WNav() override;

    // The breadcrumb shows the path.
    void setPath(const QString &path);

    WPath *pathView() const { return mPathView; }
    QAction *backAction() const { return mBackAction; }
    QAction *forwardAction() const { return mForwardAction; }
    WBarButton *backButton() const { return mBackButton; }
    WBarButton *forwardButton() const { return mForwardButton; }

signals:
    void backRequested();
    void forwardRequested();
    void pathRequested(const QString &path, const QVariant &argument = QVariant());

public slots:
    void updateActions();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KNavHistory *mHistory;
    QAction *mBackAction;
    QAction *mForwardAction;
    WBarButton *mBackButton;
    WBarButton *mForwardButton;
    WPath *mPathView;
};
