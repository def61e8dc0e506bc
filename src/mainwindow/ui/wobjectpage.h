#pragma once
#include "widgets/wwebbox.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QVector>
#include <QWidget>

class KObject;
class QUrl;
class WAvatar;
class WPageTab;
class WPageTitle;
class WTabs;

// The main window's right-hand side: one object (a user, a group or community, a user
// set) under a header band with its avatar, title box and community logo, and the tabs
// of the pages that make sense for it. Every offered page gets every path shown; each
// tab keeps its last path while the object stays.
class WObjectPage : public QWidget
{
    Q_OBJECT
public:
    enum EPage {
        News = 0,
        Profile,
        Users,
        Folders,
        Transfers,
        Chat,
        Blog,
        PageCount
    };
    enum EHeader {
        HeaderNormal,
        HeaderGrey,
        HeaderColour
    };

    explicit WObjectPage(QWidget *parent = nullptr);
    ~WObjectPage() override;

    void openPath(const QString &path, const QVariant &argument = QVariant());
    // The page's width less the logo's while the logo shows.
    int availableTitleWidth() const;

    QString path() const { return mPath; }
    QVariant argument() const { return mArgument; }
    KObject *object() const { return mObject; }
    qint32 tabMask() const { return mTabMask; }
    QList<int> shownTabs() const { return mShownTabs; }
    // Null once the shown object was deleted, until the next path.
    WPageTab *page(int index) const { return mPages.value(index); }
    WTabs *tabs() const { return mTabs; }
    WPageTitle *titleBox() const { return mTitle; }
    WAvatar *avatar() const { return mAvatar; }
    WWebBox *logo() const { return mLogo; }
    EHeader header() const;
    QColor headerColor() const { return mBackgroundColor; }

signals:
    void pathRequested(const QString &path, const QVariant &argument = QVariant());

public slots:
    void objectModified();
    void objectDeleted();
    void modifyPath(qint32 tab);
    void showLogo(bool ok);
    void goToUrl(const QUrl &url);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createPages();
    // Shows the object that took the lost path's user's place, if any.
    void followReplacement(const QString &lost);
    static WPageTab *createPage(int index);
    void removeLogo();
    void loadLogo();
    void createLogo();
    void placeLogo(const QSize &size);
    void readUserState();
    QString fittedPath(const QString &path) const;

    WTabs *mTabs = nullptr;
    QList<int> mShownTabs;
    QMap<int, QPair<QString, QVariant>> mLastPaths;
    QVector<WPageTab *> mPages;
    QString mPath;
    QVariant mArgument;
    QPointer<KObject> mObject;
    WAvatar *mAvatar = nullptr;
    QPointer<WWebBox> mLogo;
    QString mLogoCommunity;
    bool mLogoPresent = false;
    // A logo wanted while the page was not in view: made when it is shown.
    bool mLogoWaits = false;
    WPageTitle *mTitle = nullptr;
    qint32 mTabMask = 0;
    QPixmap mNormalBackground;
    QPixmap mDisabledBackground;
    const QPixmap *mBackground = nullptr;
    QColor mBackgroundColor;
    // Set while openPath rearranges the tabs: the tab bar's own moves are not the user's.
    bool mArranging = false;
};
