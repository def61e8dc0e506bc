/*
 * Shows one object at a time. openPath() resolves a path to an object, works out which tabs that
 * object offers, gives every offered page the path and selects the tab the path names. Tab clicks
 * and page requests change nothing here: they leave as pathRequested(), and the page moves only
 * when openPath() is called in return. The object's modified signal refreshes header and logo; its
 * destroyed signal empties the page and queues a search for a successor. The logo loads on its own
 * and takes its place once its size is known.
 */
#include "mainwindow/ui/wobjectpage.h"

#include "blog/ui/wblog.h"
#include "chat/ui/wchat.h"
#include "core/klinkopener.h"
#include "core/klog.h"
#include "core/kobject.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "mainwindow/navigationpaths.h"
#include "mainwindow/ui/wpagetab.h"
#include "mainwindow/ui/wpagetitle.h"
#include "network/kcurrentnetwork.h"
#include "network/knetwork.h"
#include "profiles/ui/wprofile.h"
#include "shares/ui/wfolders.h"
#include "users/kquorl.h"
#include "users/kuser.h"
#include "users/kuseraccepted.h"
#include "users/kuserme.h"
#include "transfers/ui/wtraffics.h"
#include "users/ui/wusers.h"
#include "widgets/wavatar.h"
#include "widgets/wnews.h"
#include "widgets/wtabs.h"
#include "widgets/wwebbox.h"
#include "widgets/wwebview.h"

#include <QFocusEvent>
#include <QIcon>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace {
// Indexed by EPage, so the order must follow the enum. The texts are only marked here; tr()
// translates them when a tab is inserted.
const char *const tabTitles[] = {
    QT_TRANSLATE_NOOP("WObjectPage", "News"),      QT_TRANSLATE_NOOP("WObjectPage", "Profile"),
    QT_TRANSLATE_NOOP("WObjectPage", "Users"),     QT_TRANSLATE_NOOP("WObjectPage", "Folders"),
    QT_TRANSLATE_NOOP("WObjectPage", "Transfers"), QT_TRANSLATE_NOOP("WObjectPage", "Chat"),
    QT_TRANSLATE_NOOP("WObjectPage", "Blog")};

// A logo page from outside cannot take over the header.
constexpr int maxLogoSide = 400;

constexpr qint32 bit(int page)
{
    return qint32(1) << page;
}

// The user behind an object, when it is one, and whether it counts as present.
KUser *userOf(KObject *object)
{
    return object && object->kind() == KObject::USER ? static_cast<KUser *>(object) : nullptr;
}

// The cast to KUserAccepted holds only because isAccepted() is asked first.
bool isPresent(KUser *user)
{
    if (!user)
        return false;
    if (user->isMe())
        return true;
    return user->isAccepted() && static_cast<KUserAccepted *>(user)->isConnected();
}

QPixmap largest(const QIcon &icon, QIcon::Mode mode)
{
    const QList<QSize> sizes = icon.availableSizes();
    // A default QSize is -1 by -1, product 1, so a 16 by 16 entry (256) replaces it. Without
    // entries it stays invalid and a null pixmap is returned.
    QSize size;
    for (const QSize &s : sizes)
        size = s.width() * s.height() > size.width() * size.height() ? s : size;
    return size.isValid() ? icon.pixmap(size, mode) : QPixmap();
}
} // namespace

WObjectPage::WObjectPage(QWidget *parent)
    : QWidget(parent)
{
    mBackground = &mNormalBackground;

    setContentsMargins(0, 0, 0, 0);
    mTabs = new WTabs(this);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(mTabs);
    connect(mTabs, &WTabs::currentChanged, this, &WObjectPage::modifyPath);
    setFocusPolicy(Qt::TabFocus);

    // Title and avatar stay outside the layout and are placed by hand; the layout's top margin
    // keeps the tabs below them.
    mTitle = new WPageTitle(QString(), this);
    mAvatar = new WAvatar(QString(), this);
    mAvatar->move(5, 5);
    mTitle->move(mAvatar->x() + mAvatar->width() + 5, mAvatar->y());
    // The tab bar ends 5 pixels below the avatar, over the header band's lower edge.
    layout->setContentsMargins(0, mAvatar->height() + mAvatar->y() - mTabs->tabBarHeight() + 5, 0, 0);
    createPages();
}

WObjectPage::~WObjectPage()
{
    // The pages are made without a parent, and one whose tab is not offered is not in the tab
    // widget, so the list has to delete them.
    qDeleteAll(mPages);
}

// A null mBackground stands for the community colour; otherwise the pointer itself tells which of
// the two pictures is in use.
WObjectPage::EHeader WObjectPage::header() const
{
    if (!mBackground)
        return HeaderColour;
    return mBackground == &mDisabledBackground ? HeaderGrey : HeaderNormal;
}

// Does nothing while pages exist. openPath() calls it again for each new object because
// objectDeleted() empties the list.
void WObjectPage::createPages()
{
    if (!mPages.isEmpty())
        return;
    // A page's place in mPages is its EPage value; the rest of the class relies on that.
    for (int i = 0; i < PageCount; ++i) {
        WPageTab *page = createPage(i);
        mPages.append(page);
        connect(page, &WPageTab::pathRequested, this, &WObjectPage::pathRequested);
    }
    if (KUserMe *me = KUserMe::me())
        connect(me, &KUser::communityChanged, static_cast<WNews *>(mPages.at(News)), &WNews::reload);
}

WPageTab *WObjectPage::createPage(int index)
{
    switch (index) {
    case News: return new WNews(nullptr);
    case Users: return new WUsers(nullptr);
    case Folders: return new WFolders(nullptr);
    case Transfers: return new WTraffics(nullptr);
    case Profile: return new WProfile(nullptr);
    case Chat: return new WChat(nullptr);
    case Blog: return new WBlog(nullptr);
    }
    Q_UNREACHABLE();
    return nullptr;
}

// Also cancels a logo that is still waiting. mLogo is a QPointer and reads null after the delete,
// so availableTitleWidth() is the full width again when the title updates.
void WObjectPage::removeLogo()
{
    mLogoWaits = false;
    if (!mLogo)
        return;
    mLogo->hide();
    mLogo->stop();
    delete mLogo;
    mTitle->updateSize();
}

void WObjectPage::loadLogo()
{
    // An object that is not a user yields an empty community, which ends below with no logo.
    KUser *user = userOf(mObject);
    const QString community = user ? user->communityName() : QString();
    const bool present = isPresent(user);
    // A contact changes often (status, notes): the logo loads again only when what it
    // shows changed.
    if ((mLogo || mLogoWaits) && community == mLogoCommunity && present == mLogoPresent)
        return;
    removeLogo();
    // Kept before any return below: createLogo() may run much later, from showEvent(), and builds
    // the address from these two.
    mLogoCommunity = community;
    mLogoPresent = present;
    if (community.isEmpty())
        return;
    // The web engine is large: a page not in view (a main window never opened) makes its
    // logo when first shown.
    if (!isVisible()) {
        mLogoWaits = true;
        return;
    }
    createLogo();
}

void WObjectPage::createLogo()
{
    mLogo = new WWebBox(this);
    // Stays hidden until showLogo() knows its size; a failed load leaves it hidden.
    mLogo->hide();
    connect(mLogo, &WWebBox::loadFinished, this, &WObjectPage::showLogo);
    connect(mLogo, &WWebBox::linkClicked, this, &WObjectPage::goToUrl);
    // The community's name comes from the server: it travels encoded.
    const QString url = KTranslator::websiteUrl(QStringLiteral("logo")) + QStringLiteral("&param_target_community=")
        + QString::fromLatin1(QUrl::toPercentEncoding(mLogoCommunity)) + QStringLiteral("&param_target_state=")
        + (mLogoPresent ? u'1' : u'0');
    // A name such as "R&D" is sent as "R%26D", so its ampersand cannot begin another parameter.
    mLogo->load(QUrl(url));
}

void WObjectPage::showEvent(QShowEvent *event)
{
    // The flag is cleared as it is read, so one wait makes one logo, however often the page is
    // shown.
    if (std::exchange(mLogoWaits, false))
        createLogo();
    QWidget::showEvent(event);
}

// Chooses the header for a user and leaves it alone for other objects. A community turns the
// picture off by setting mBackground to null.
void WObjectPage::readUserState()
{
    KUser *user = userOf(mObject);
    if (!user)
        return;
    const bool present = isPresent(user);
    if (!user->communityName().isEmpty()) {
        mBackground = nullptr;
        mBackgroundColor = present ? user->communityEnabledColor() : user->communityDisabledColor();
    } else {
        mBackground = present ? &mNormalBackground : &mDisabledBackground;
    }
}

// Swaps a page the object does not offer for the first one it does, keeping what follows the
// "://". A mask of 0 leaves the path as it is.
QString WObjectPage::fittedPath(const QString &path) const
{
    const qsizetype mark = path.indexOf(QLatin1String("://"));
    const int index = pageIndex(mark < 0 ? path : path.left(mark));
    if (mTabMask == 0 || (mTabMask & bit(index)))
        return path;
    // With only Profile offered the mask is 2: bit 0 (1) misses, bit 1 (2) matches, so lowest ends
    // at 1, Profile.
    int lowest = 0;
    while (lowest < PageCount && !(mTabMask & bit(lowest)))
        ++lowest;
    return pageName(lowest) + (mark < 0 ? QStringLiteral("://") : path.mid(mark));
}

// A path that names no object returns early and leaves everything shown as it was. The order below
// matters: object, mask, fitted path, then tabs.
void WObjectPage::openPath(const QString &path, const QVariant &argument)
{
    if (path == mPath && argument == mArgument)
        return;
    KObject *object = KCurrentNetwork::objectFromPath(path);
    if (!object)
        return;
    KObject *previous = KCurrentNetwork::objectFromPath(mPath);
    const bool newObject = object != mObject;
    // After objectDeleted() mObject is null, so even the same path counts as a new object and the
    // pages are made again.
    if (newObject) {
        mLastPaths.clear();
        if (mObject) {
            // Without this the former object's changes, or its end, would still act on a page that
            // shows another one.
            disconnect(mObject, &KObject::modified, this, &WObjectPage::objectModified);
            disconnect(mObject, &QObject::destroyed, this, &WObjectPage::objectDeleted);
        }
        connect(object, &KObject::modified, this, &WObjectPage::objectModified);
        connect(object, &QObject::destroyed, this, &WObjectPage::objectDeleted);
        createPages();
    }

    // Set before the switch, since readUserState() reads mObject. The mask is worked out anew for
    // each path, as membership or acceptance may have changed.
    mObject = object;
    mTabMask = 0;
    mBackground = &mNormalBackground;
    switch (object->kind()) {
    case KObject::GROUP: {
        mTabMask = bit(Profile);
        // A group that is not a KQuorl gets all the group tabs; a KQuorl gets them only once
        // membership is accepted, and Profile alone until then.
        auto *quorl = qobject_cast<KQuorl *>(object);
        if (!quorl || quorl->membershipState() == QuorlAccepted)
            mTabMask |= bit(Users) | bit(Folders) | bit(Chat) | bit(Blog);
        break;
    }
    // An accepted contact gets 2 + 8 + 32 + 64 = 106; my own user gets 1 + 2 + 8 + 16 + 64 = 91,
    // with News and Transfers but no Chat.
    case KObject::USER: {
        auto *user = static_cast<KUser *>(object);
        if (user->isAccepted())
            mTabMask = bit(Profile) | bit(Folders) | bit(Chat) | bit(Blog);
        else if (user->isMe())
            mTabMask = bit(News) | bit(Profile) | bit(Folders) | bit(Transfers) | bit(Blog);
        else
            mTabMask = bit(Profile);
        readUserState();
        break;
    }
    case KObject::USERSET:
        if (object->id() == -3 || object->id() == -4) {
            mTabMask = bit(Users);
            mBackground = &mDisabledBackground;
        } else if (object->id() == -2) {
            mTabMask = bit(Users) | bit(Chat);
            mBackground = &mDisabledBackground;
        } else {
            mTabMask = bit(Users) | bit(Folders) | bit(Chat) | bit(Blog);
        }
        break;
    // Other kinds keep a mask of 0: every tab goes, and fittedPath() changes nothing.
    default: break;
    }
    if (newObject) {
        // Removed first so that loadLogo() cannot take the former object's logo for an unchanged
        // one when both share a community.
        removeLogo();
        loadLogo();
    }
    if (previous != object)
        update();

    mPath = fittedPath(path);
    // An argument was meant for the page that was asked for; when fittedPath() chose another page
    // it is dropped.
    mArgument = mPath == path ? argument : QVariant();

    // Inserting, removing and selecting tabs can emit currentChanged; the flag keeps modifyPath()
    // from requesting a path halfway through.
    mArranging = true;
    for (int i = 0; i < PageCount; ++i) {
        WPageTab *page = mPages.at(i);
        const bool shown = mShownTabs.contains(i);
        if (mTabMask & bit(i)) {
            if (!shown) {
                // mShownTabs is sorted and mirrors the tab bar, so one position serves both. With
                // 1, 3, 6 shown, page 5 stops at position 2 and gives 1, 3, 5, 6.
                int at = 0;
                while (at < mShownTabs.size() && mShownTabs.at(at) < i)
                    ++at;
                mShownTabs.insert(at, i);
                mTabs->insertTab(at, page, tr(tabTitles[i]), i);
            }
            page->setPath(mPath, mArgument);
        } else if (shown) {
            mShownTabs.removeOne(i);
            mTabs->removeTab(page);
            // Only the tab goes: the page stays in mPages, ready to be offered again.
            page->hide();
        }
    }

    mAvatar->setObjectUrl(mPath);
    mTitle->setPath(mPath);

    const qsizetype mark = mPath.indexOf(QLatin1String("://"));
    const int index = pageIndex(mark < 0 ? mPath : mPath.left(mark));
    // Tab positions shift with the mask, so the tab is found by the page index stored as its data.
    for (int tab = 0; tab < mTabs->count(); ++tab) {
        if (mTabs->tabData(tab).toInt() == index) {
            mTabs->setCurrentIndex(tab);
            break;
        }
    }
    mArranging = false;
    // Stored as fitted, so modifyPath() can only return to a path whose page was offered.
    mLastPaths.insert(index, qMakePair(mPath, mArgument));
}

void WObjectPage::objectModified()
{
    KUser *user = userOf(mObject);
    if (user) {
        // Must be read before readUserState(), which overwrites mBackground: a null one means the
        // user had a community until now.
        const bool hadLogo = !mBackground;
        readUserState();
        if (!user->communityName().isEmpty())
            loadLogo();
        else if (hadLogo)
            removeLogo();
    }
    update();
}

// Runs while the object is being destroyed, so it works from the page's own fields and asks the
// object nothing.
void WObjectPage::objectDeleted()
{
    const QString lost = mPath;
    mArranging = true;
    // The tabs go before the pages are deleted, so the tab widget does not hold on to a deleted
    // page.
    for (int i : std::as_const(mShownTabs))
        mTabs->removeTab(mPages.at(i));
    mArranging = false;
    mShownTabs.clear();
    mLastPaths.clear();
    for (WPageTab *page : std::as_const(mPages)) {
        page->hide();
        delete page;
    }
    mPages.clear();
    mPath.clear();
    mArgument = QVariant();
    mTitle->setPath(QString());
    mAvatar->setObjectUrl(QString());
    mObject = nullptr;
    mTabMask = 0;
    removeLogo();
    // A user whose kind changes (an invitation accepted, a contact blocked) is made anew
    // under the same id once the old object is gone: the page follows it there.
    if (!lost.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, lost] { followReplacement(lost); }, Qt::QueuedConnection);
}

void WObjectPage::followReplacement(const QString &lost)
{
    // The call was queued; if another path was opened in the meantime, that one stays.
    if (mObject || !mPath.isEmpty())
        return;
    auto *user = qobject_cast<KUser *>(KCurrentNetwork::objectFromPath(lost));
    if (!user)
        return;
    const QString page = lost.left(lost.indexOf(QLatin1String("://")));
    KObject *all = KCurrentNetwork::objectFromPath(QStringLiteral("users://-1"));
    // The path is built anew through the set -1, on the page that was open. The argument carries
    // the lost path behind RemovePathArgument, so the receiver can tell which one was replaced.
    emit pathRequested(KNetwork::userPath(page, user, all), QVariant(QString(RemovePathArgument) + lost));
}

// Turns a tab change into a request: the tab's last path if it has one for this object, otherwise
// the current path cut back to the object, under the new page's name.
void WObjectPage::modifyPath(qint32 tab)
{
    if (mArranging)
        return;
    const int index = mTabs->tabData(tab).toInt();
    const auto last = mLastPaths.constFind(index);
    if (last != mLastPaths.constEnd()) {
        emit pathRequested(last->first, QVariant());
        return;
    }
    const qsizetype mark = mPath.indexOf(QLatin1String("://"));
    QString rest = mark < 0 ? QString() : mPath.mid(mark + 3);
    if (mObject) {
        // Cut after the segment that names the object: the rest belongs to the old page.
        const QString id = QString::number(mObject->id());
        // For object 12, "-1:All/12:Ann/Music" is walked segment by segment: "-1" differs, "12"
        // matches, and the text is cut at 13 to "-1:All/12:Ann". Without a match the whole rest is
        // kept.
        qsizetype from = 0;
        while (from < rest.size()) {
            qsizetype end = rest.indexOf(u'/', from);
            if (end < 0)
                end = rest.size();
            const QString segment = rest.mid(from, end - from);
            if (!segment.isEmpty() && segment.section(u':', 0, 0) == id) {
                rest.truncate(end);
                break;
            }
            from = end + 1;
        }
    }
    emit pathRequested(pageName(index) + QStringLiteral("://") + rest, QVariant());
}

void WObjectPage::showLogo(bool ok)
{
    if (!ok || !mLogo)
        return;
    if (mLogo->shows() == WWebBox::Picture) {
        QSize size = mLogo->picture().size();
        // Scaled down in proportion, never up: 800 by 200 becomes 400 by 100.
        if (size.width() > maxLogoSide || size.height() > maxLogoSide)
            size.scale(maxLogoSide, maxLogoSide, Qt::KeepAspectRatio);
        placeLogo(size);
        return;
    }
    if (!mLogo->view())
        return;
    // A hidden view lays nothing out: the page itself says how large its contents are.
    QPointer<WWebBox> box = mLogo;
    // The answer comes later, when the logo may have been removed or replaced; box remembers which
    // one was asked.
    mLogo->view()->runJavaScript(
        QStringLiteral("[document.documentElement.scrollWidth, document.documentElement.scrollHeight]"),
        [this, box](const QVariant &result) {
            // A view on its way out answers from its page's destructor, with nothing: by then
            // it is no longer a view, and a look at the guarded pointers would cast it.
            const QVariantList size = result.toList();
            if (size.size() != 2 || !box || box != mLogo)
                return;
            // Each side is limited on its own, so contents of 900 by 90 get a box of 400 by 90,
            // cut rather than scaled.
            placeLogo(QSize(qBound(0, size.at(0).toInt(), maxLogoSide), qBound(0, size.at(1).toInt(), maxLogoSide)));
        });
}

// Puts the logo in the top right corner, beneath its sibling widgets. The title is updated last
// because availableTitleWidth() counts the logo only once it is visible: 1000 wide with a logo of
// 300 leaves 700.
void WObjectPage::placeLogo(const QSize &size)
{
    mLogo->resize(size);
    mLogo->move(width() - size.width(), 0);
    mLogo->show();
    mLogo->lower();
    mTitle->updateSize();
}

void WObjectPage::goToUrl(const QUrl &url)
{
    KLinkOpener::open(url);
}

int WObjectPage::availableTitleWidth() const
{
    // isVisible() is also false while the window itself is hidden, so the full width is returned
    // then.
    return width() - (mLogo && mLogo->isVisible() ? mLogo->width() : 0);
}

void WObjectPage::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Passes focus on with its reason, so the current page can tell tabbing from other ways in.
    // There is no page after objectDeleted().
    if (QWidget *page = mTabs->currentWidget())
        page->setFocus(event->reason());
}

void WObjectPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!mBackground) {
        painter.fillRect(rect(), mBackgroundColor);
        return;
    }
    // Drawn the first time the page is: the window is made at sign-in, shown or not.
    if (mNormalBackground.isNull() && mDisabledBackground.isNull()) {
        const QIcon header = pngIcon(QStringLiteral(":/images/bg.png"));
        // mBackground points at one of these two members, so filling them is enough; the pointer
        // need not be set again.
        mNormalBackground = largest(header, QIcon::Normal);
        mDisabledBackground = largest(header, QIcon::Disabled);
    }
    if (mBackground->isNull())
        return;
    // Avatar height plus the 5 pixels above it and 5 below. The clip keeps a taller picture from
    // reaching past the band.
    const QRect band(0, 0, width(), mAvatar->height() + 10);
    painter.setClipRect(band);
    // A picture wider than the band is cut at its right edge; a narrower one repeats.
    if (mBackground->deviceIndependentSize().width() > band.width())
        painter.drawPixmap(0, 0, *mBackground);
    else
        painter.drawTiledPixmap(band, *mBackground);
}

void WObjectPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The logo is not in the layout, so it has to be moved to keep to the right edge.
    if (mLogo)
        mLogo->move(width() - mLogo->width(), 0);
}
