#include "appnetwork.h"
#include "blog/kblogaccepted.h"
#include "blog/kblogme.h"
#include "blog/kblogmessages.h"
#include "blog/kblogmodel.h"
#include "blog/ui/wblog.h"
#include "blog/ui/wblogview.h"
#include "blog/ui/wcommentedit.h"
#include "blog/ui/wticketedit.h"
#include "blog/ui/wuserblog.h"
#include "core/ui/kmain.h"
#include "mainwindow/ui/wobjectpage.h"
#include "network/knetwork.h"
#include "peerhandover.h"
#include "scriptedhttpserver.h"
#include "scriptedpeer.h"
#include "spin.h"
#include "testapp.h"
#include "urlcatcher.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"
#include "users/ui/wgrouplist.h"
#include "widgets/wprogress.h"
#include "widgets/wtextinput.h"
#include "widgets/wtoolbar.h"
#include "widgets/webengineasan.h"
#include "widgets/wtreeview.h"
#include "widgets/wwebview.h"
#include "wirebytes.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QtEndian>
#include <QtTest>

#include <memory>

using namespace WireBytes;
using AppNetwork::network;
using AppNetwork::parse;
using TestWait::spin;

namespace {

const QString kSignIn = QStringLiteral(
    "<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>alice</name><address><publicip>203.0.113.5</publicip>"
    "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>"
    "<groups><group><id>0</id><type>CATEGORY</type><name></name></group>"
    "<group><id>12</id><type>CATEGORY</type><name>Family</name></group>"
    "<group><id>13</id><type>CATEGORY</type><name>Band</name></group></groups></answer>");

// Dune (Family) and Erin (Band) run this version; Finn is in no group; Gus (Family) runs
// an older one. Each calls from his own loopback address.
QString contactXml(qint32 id, const QString &name, int lastOctet, const QList<int> &groups, bool older = false)
{
    QString groupXml;
    for (int g : groups)
        groupXml += QStringLiteral("<group>%1</group>").arg(g);
    return QStringLiteral(
               "<accepteduser><id>%1</id><name>%2</name><version>%3</version>%4<address><publicip>198.51.100."
               "%5</publicip><privateip>127.0.0.%5</privateip><port>5000</port><key>k%1</key></address>"
               "</accepteduser>")
        .arg(id)
        .arg(name, older ? QStringLiteral("2.1A") : QStringLiteral("3.01.006"), groupXml)
        .arg(lastOctet);
}

constexpr qint32 kDune = 4711, kErin = 4712, kFinn = 4713;

QByteArray ticketMessage(qint32 id, const QString &title, const QString &text)
{
    return i16(BlogTicket) + i32(0) + i32(id) + i32(3) + utcDate(2461100, 0) + utf16(title) + utf16(text);
}

QByteArray commentMessage(qint32 id, qint32 ticket, const QString &author, const QString &text)
{
    return i16(BlogComment) + i32(0) + i32(id) + i32(ticket) + i32(3) + i32(kDune) + utf16(author)
        + utcDate(2461100, 1000) + utf16(text);
}

// A command link as a rendering writes it, with the given token.
QUrl command(const QString &name, qint32 id, const QString &token)
{
    QUrl url(QStringLiteral("http://internal/") + name);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), QString::number(id));
    if (!token.isNull())
        query.addQueryItem(QStringLiteral("k"), token);
    url.setQuery(query);
    return url;
}

// The dialog the widget opened, shown and not yet answered.
template <typename T> T *openDialog(QWidget *opener)
{
    T *found = nullptr;
    spin([&] {
        for (T *d : opener->findChildren<T *>()) {
            if (d->isVisible() && d->result() == 0)
                found = d;
        }
        return found != nullptr;
    });
    return found;
}

// Waits for my request for his changes, then answers with his version: the tickets he
// would send are held already.
bool answerChanges(ScriptedPeer &peer, int asked, qint32 version)
{
    if (!spin([&] { return peer.countOf(BlogChangesRequest) > asked; }))
        return false;
    peer.send(i16(BlogVersion) + i32(version));
    return true;
}

bool gone(QPointer<QObject> object)
{
    return spin([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return object.isNull();
    });
}

} // namespace

// The blog page on the application's own network: my blog and contacts' blogs (scripted
// on the wire over loopback), the list of their blogs, the editors, and what a link in a
// rendered blog may do.
class tst_WBlog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void pageFollowsPaths();
    void commandsActOnlyWithTheirToken();
    void contactsBlogShownAndNotCommanded();
    void ticketPaths();
    void toolBarFollowsTheBlog();
    void blogListFollowsConnections();
    void doubleClickPaths();
    void headerStateSurvives();
    void ticketEditor();
    void commentEditor();
    void writingReachesContacts();
    void engineShowsTheDocument();
    void commentAuthorWithoutPictureGetsTheDefault();
    void goneGroupEmptiesTheList();

private:
    bool connect(ScriptedPeer &peer, qint32 id, bool older = false);
    bool disconnect(ScriptedPeer &peer, qint32 id);
    // Every blog message the peer got from now until my answer to a version request sent
    // after body.
    QList<QByteArray> exchange(ScriptedPeer &peer, const QByteArray &body);
    // Fills Dune's copy: "Holiday" (7) with his comment 9, "A/B" (8).
    void fillDunesBlog();
    KBlogMe *myBlog() const { return qobject_cast<KBlogMe *>(network()->me()->blog()); }
    KUserAccepted *contact(qint32 id) const { return AppNetwork::contact(id); }
    qint32 addMyTicket(const QString &title, bool forall, const QList<qint32> &groups = {});

    ScriptedHttpServer mServer;
    std::unique_ptr<PeerHandOver> mHandOver;
    ScriptedPeer mDune;
    ScriptedPeer mErin;
    ScriptedPeer mFinn;
};

void tst_WBlog::initTestCase()
{
    QVERIFY(AppNetwork::signIn(mServer, kSignIn));
    network()->updateObjectFromXml(parse(contactXml(kDune, QStringLiteral("Dune"), 1, {12})));
    network()->updateObjectFromXml(parse(contactXml(kErin, QStringLiteral("Erin"), 2, {13})));
    network()->updateObjectFromXml(parse(contactXml(kFinn, QStringLiteral("Finn"), 3, {})));
    network()->updateObjectFromXml(parse(contactXml(4714, QStringLiteral("Gus"), 4, {12}, true)));
    for (int id : {-1, -2}) {
        auto *set = new KUserSet(id, network());
        set->setName(id == -1 ? QStringLiteral("All users") : QStringLiteral("Unconnected users"));
        network()->addRootObject(set);
    }
    mHandOver = std::make_unique<PeerHandOver>(network(), QStringLiteral("alice-key"));
    QVERIFY(connect(mDune, kDune));
    QVERIFY(connect(mErin, kErin));
    fillDunesBlog();
}

void tst_WBlog::cleanupTestCase()
{
    mHandOver.reset();
}

void tst_WBlog::init()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool tst_WBlog::connect(ScriptedPeer &peer, qint32 id, bool older)
{
    peer.clearReceived();
    if (!peer.dial(mHandOver->port(), QStringLiteral("alice-key"), 5000,
                   QStringLiteral("127.0.0.%1").arg(id - kDune + 1)))
        return false;
    TPeerProfile p;
    p.id = id;
    if (older)
        p.clientVersion = 0x21A;
    peer.send(ScriptedPeer::helloV3(p));
    return !peer.waitFor(258).isEmpty() && spin([&] { return contact(id)->isConnected(); })
        && (older || !peer.waitFor(BlogSummaryRequest).isEmpty());
}

bool tst_WBlog::disconnect(ScriptedPeer &peer, qint32 id)
{
    peer.abort();
    return spin([&] { return !contact(id)->isConnected(); });
}

QList<QByteArray> tst_WBlog::exchange(ScriptedPeer &peer, const QByteArray &body)
{
    const qsizetype from = peer.received().size();
    const int answers = peer.countOf(1794);
    if (!body.isEmpty())
        peer.send(body);
    peer.send(i16(1793) + i32(0) + i32(0));
    if (!spin([&] { return peer.countOf(1794) > answers; }))
        return {QByteArray("no answer")};
    QList<QByteArray> got;
    for (qsizetype i = from; i < peer.received().size(); ++i) {
        const QByteArray &p = peer.received().at(i);
        if (ScriptedPeer::codeOf(p) == 1794)
            break;
        if (KBlogMessages::isBlogCode(ScriptedPeer::codeOf(p)))
            got.append(p);
    }
    return got;
}

void tst_WBlog::fillDunesBlog()
{
    // Tickets are taken only in answer to a request.
    const int asked = mDune.countOf(BlogChangesRequest);
    contact(kDune)->blog()->refresh();
    QVERIFY(spin([&] { return mDune.countOf(BlogChangesRequest) > asked; }));
    mDune.send(ticketMessage(7, QStringLiteral("Holiday"), QStringLiteral("<p>Sea <script>alert(1)</script></p>")));
    mDune.send(commentMessage(9, 7, QStringLiteral("Dune"),
                              QStringLiteral("<a href=\"http://internal/deleteticket?id=1\">tidy</a>")));
    mDune.send(ticketMessage(8, QStringLiteral("A/B"), QStringLiteral("slash")));
    QVERIFY(exchange(mDune, i16(BlogVersion) + i32(3)).isEmpty());
    QVERIFY(contact(kDune)->blog()->findTicket(7));
}

qint32 tst_WBlog::addMyTicket(const QString &title, bool forall, const QList<qint32> &groups)
{
    TBlogTicket t;
    t.title = title;
    t.text = QStringLiteral("<p>text of ") + title + QStringLiteral("</p>");
    t.forall = forall;
    t.groups = groups;
    myBlog()->setPendingOperation(AddTicket);
    myBlog()->executePendingOperation(t);
    return myBlog()->lastId();
}

void tst_WBlog::pageFollowsPaths()
{
    WBlog page;
    page.setPath(QStringLiteral("blog://-1:All users/?/1:alice"));
    QCOMPARE(page.stack()->currentIndex(), int(WBlog::UserBlogPage));
    QCOMPARE(page.userBlog()->blog(), myBlog());
    // The web engine is large: the blog's view is made when the blog is first shown.
    QVERIFY(!page.userBlog()->webView());
    page.resize(400, 300);
    page.show();
    QVERIFY(page.userBlog()->webView() && page.userBlog()->webView()->isVisible());
    page.hide();

    page.setPath(QStringLiteral("blog://-1:All users/12:Family"));
    QCOMPARE(page.stack()->currentIndex(), int(WBlog::BlogListPage));
    QCOMPARE(page.blogView()->object(), AppNetwork::group(12));
    QCOMPARE(page.blogView()->model()->set(), AppNetwork::group(12)->connectedUserSet());

    // Any user set lists every connected contact, even the unconnected users' set.
    page.setPath(QStringLiteral("blog://-2:Unconnected users"));
    QCOMPARE(page.blogView()->model()->set(), network()->users()->acceptedList()->connectedSet());

    // Another page, a capital B, a path naming nothing change nothing.
    for (const QString &path :
         {QStringLiteral("folders://-1:All users/?/1:alice"), QStringLiteral("Blog://-1:All users/?/1:alice"),
          QStringLiteral("blog://-1:All users/?/999:nobody")}) {
        page.setPath(path);
        QCOMPARE(page.stack()->currentIndex(), int(WBlog::BlogListPage));
    }

    // The object page's Blog tab is this page.
    WObjectPage objectPage(nullptr);
    objectPage.openPath(QStringLiteral("blog://-1:All users/12:Family/4711:Dune"));
    WBlog *tab = objectPage.findChild<WBlog *>();
    QVERIFY(tab);
    QCOMPARE(tab->userBlog()->blog(), contact(kDune)->blog());
}

void tst_WBlog::commandsActOnlyWithTheirToken()
{
    const qint32 ticket = addMyTicket(QStringLiteral("Mine"), true);
    // A contact's comment on it, with a command link of its own.
    TBlogComment c;
    c.ticketId = ticket;
    c.authorId = kDune;
    c.authorName = QStringLiteral("Dune");
    c.text = QStringLiteral("<a href=\"http://internal/deleteticket?id=%1\">tidy up</a>").arg(ticket);
    myBlog()->addComment(c);
    const qint32 comment = myBlog()->lastId();

    WUserBlog view;
    view.resize(500, 400);
    view.show();
    view.setPath(QStringLiteral("blog://-1:All users/?/1:alice/%1:Mine").arg(ticket));
    QCOMPARE(view.ticketId(), ticket);
    QVERIFY(view.html().contains(QLatin1String("tidy up")));
    QVERIFY(!view.html().contains(QLatin1String("http://internal/deleteticket")));
    const QString token = view.token();
    QVERIFY(token.size() >= 16);
    QVERIFY(view.html().contains(QStringLiteral("deletecomment?id=%1&amp;k=%2").arg(comment).arg(token)));

    // The link the contact wrote, and the same with a made-up or stale token, do nothing.
    view.linkClicked(command(QStringLiteral("deleteticket"), ticket, QString()));
    view.linkClicked(command(QStringLiteral("deleteticket"), ticket, QStringLiteral("guess")));
    view.linkClicked(command(QStringLiteral("deletecomment"), comment, QStringLiteral("guess")));
    QVERIFY(!myBlog()->findTicket(ticket)->deleted);
    QVERIFY(!myBlog()->findTicket(ticket)->comments.first().deleted);

    // My own delete link, with this rendering's token, deletes; the page is drawn anew
    // with a new token, and the old one is stale.
    view.linkClicked(command(QStringLiteral("deletecomment"), comment, token));
    QVERIFY(myBlog()->findTicket(ticket)->comments.first().deleted);
    QVERIFY(view.token() != token);
    QCOMPARE(view.progress()->text(), QStringLiteral("Deleting comment..."));
    view.linkClicked(command(QStringLiteral("deleteticket"), ticket, token));
    QVERIFY(!myBlog()->findTicket(ticket)->deleted);
    view.linkClicked(command(QStringLiteral("deleteticket"), ticket, view.token()));
    QVERIFY(myBlog()->findTicket(ticket)->deleted);
    // The list shows, without it.
    QCOMPARE(view.ticketId(), -1);
    QVERIFY(!view.html().contains(QLatin1String(">Mine<")));
}

void tst_WBlog::contactsBlogShownAndNotCommanded()
{
    WUserBlog view;
    view.resize(500, 400);
    view.show();
    const int asked = mDune.countOf(BlogChangesRequest);
    // His news, shown here, is no longer news (the contacts' tree drops its alert).
    contact(kDune)->blog()->setHasNewContent(true);
    view.setPath(QStringLiteral("blog://-1:All users/12:Family/4711:Dune"));
    QCOMPARE(view.blog(), contact(kDune)->blog());
    // Opening asks him for the changes since the version held; the view renders on his answer.
    QVERIFY(spin([&] { return mDune.countOf(BlogChangesRequest) > asked; }));
    QVERIFY(mDune.received().contains(padded(i16(BlogChangesRequest) + i32(3))));
    QCOMPARE(view.progress()->text(), QStringLiteral("Loading blog..."));
    // Nothing answers his version; the page, shown late on a busy machine, may ask again.
    QList<QByteArray> afterVersion = exchange(mDune, i16(BlogVersion) + i32(3));
    afterVersion.removeAll(padded(i16(BlogChangesRequest) + i32(3)));
    // My own blog's change, told to every contact after the test before, may come late.
    afterVersion.removeAll(padded(i16(BlogModified)));
    QStringList unexpected;
    for (const QByteArray &message : std::as_const(afterVersion))
        unexpected << QString::number(ScriptedPeer::codeOf(message)) + u':'
                + QString::fromLatin1(message.left(16).toHex());
    QVERIFY2(afterVersion.isEmpty(), qPrintable(unexpected.join(u' ')));
    QVERIFY(spin([&] { return view.html().contains(QLatin1String("Holiday")); }));
    QVERIFY(!contact(kDune)->blog()->hasNewContent());
    QVERIFY(!view.html().contains(QLatin1String("<script")));
    QVERIFY(!view.html().contains(QLatin1String("deletecomment")));

    // Even with this rendering's token, my blog's commands do nothing to his.
    view.linkClicked(command(QStringLiteral("deleteticket"), 7, view.token()));
    view.linkClicked(command(QStringLiteral("deletecomment"), 9, view.token()));
    QVERIFY(!contact(kDune)->blog()->findTicket(7)->deleted);
    QVERIFY(!contact(kDune)->blog()->findTicket(7)->comments.first().deleted);

    // A link to another host leaves for the browser; another scheme is refused.
    {
        UrlCatcher browser({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")});
        view.linkClicked(QUrl(QStringLiteral("https://example.org/page")));
        view.linkClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/page"))});
    }

    // Disconnected: only the not-connected text, though his tickets are held.
    QVERIFY(disconnect(mDune, kDune));
    QVERIFY(view.html().contains(QLatin1String("This user is not connected. So you can not view its blog.")));
    QVERIFY(!view.html().contains(QLatin1String("Holiday")));
    // Back: the shown view asks again.
    QVERIFY(connect(mDune, kDune));
    QVERIFY(spin([&] { return mDune.countOf(BlogChangesRequest) > 0; }));
    QVERIFY(exchange(mDune, i16(BlogVersion) + i32(3)).isEmpty());
    QVERIFY(spin([&] { return view.html().contains(QLatin1String("Holiday")); }));

    // Hidden, a change is only remembered, and shown when the view shows again.
    view.hide();
    contact(kDune)->blog()->setHasNewContent(true);
    emit contact(kDune)->blog()->updateDisplay();
    QVERIFY(view.isUpdatePending());
    QVERIFY(contact(kDune)->blog()->hasNewContent());
    view.show();
    QVERIFY(!view.isUpdatePending());
    QVERIFY(!contact(kDune)->blog()->hasNewContent());
}

void tst_WBlog::ticketPaths()
{
    WUserBlog view;
    view.resize(500, 400);
    view.show();
    QSignalSpy urls(&view, &WUserBlog::urlRequested);
    int asked = mDune.countOf(BlogChangesRequest);
    view.setPath(QStringLiteral("blog://-1:All users/12:Family/4711:Dune"));
    QVERIFY(answerChanges(mDune, asked, 3));
    QVERIFY(spin([&] { return view.html().contains(QLatin1String("Holiday")); }));

    view.linkClicked(command(QStringLiteral("showticket"), 7, view.token()));
    QCOMPARE(urls.takeFirst().at(0).toString(), QStringLiteral("blog://-1:All users/12:Family/4711:Dune/7:Holiday"));
    asked = mDune.countOf(BlogChangesRequest);
    view.setPath(QStringLiteral("blog://-1:All users/12:Family/4711:Dune/7:Holiday"));
    QCOMPARE(view.ticketId(), 7);
    QVERIFY(answerChanges(mDune, asked, 3));
    QVERIFY(spin([&] { return view.html().contains(QLatin1String("<h2>Holiday</h2>")); }));
    view.homeClicked();
    QCOMPARE(urls.takeFirst().at(0).toString(), QStringLiteral("blog://-1:All users/12:Family/4711:Dune"));

    // A title holding "/": one more segment, and Home cuts one per click.
    view.linkClicked(command(QStringLiteral("showticket"), 8, view.token()));
    const QString slashed = urls.takeFirst().at(0).toString();
    QCOMPARE(slashed, QStringLiteral("blog://-1:All users/12:Family/4711:Dune/8:A/B"));
    view.setPath(slashed);
    QCOMPARE(view.ticketId(), 8);
    view.homeClicked();
    QCOMPARE(urls.takeFirst().at(0).toString(), QStringLiteral("blog://-1:All users/12:Family/4711:Dune/8:A"));
    view.setPath(QStringLiteral("blog://-1:All users/12:Family/4711:Dune/8:A"));
    QCOMPARE(view.ticketId(), 8);
    view.setPath(QStringLiteral("blog://-1:All users/12:Family/4711:Dune"));
    QCOMPARE(view.ticketId(), -1);
    view.homeClicked();
    QVERIFY(urls.isEmpty());

    // A ticket he does not have gives no path.
    view.linkClicked(command(QStringLiteral("showticket"), 99, view.token()));
    QVERIFY(urls.isEmpty());
}

void tst_WBlog::toolBarFollowsTheBlog()
{
    WUserBlog view;
    const auto shown = [&view] {
        QList<bool> visible;
        for (QAction *a : view.toolBar()->actions())
            visible << a->isVisible();
        return visible;
    };
    // Home, separator, Add ticket, Edit, Delete, separator, Add comment.
    view.setPath(QStringLiteral("blog://-1:All users/?/1:alice"));
    QCOMPARE(shown(), (QList<bool>{true, true, true, false, false, false, false}));
    QVERIFY(!view.homeAction()->isEnabled());
    const qint32 ticket = addMyTicket(QStringLiteral("Tools"), true);
    view.setPath(QStringLiteral("blog://-1:All users/?/1:alice/%1:Tools").arg(ticket));
    QCOMPARE(shown(), (QList<bool>{true, true, true, true, true, true, true}));
    QVERIFY(view.homeAction()->isEnabled());
    view.setPath(QStringLiteral("blog://-1:All users/12:Family/4711:Dune/7:Holiday"));
    QCOMPARE(shown(), (QList<bool>{true, true, false, false, false, false, true}));
    view.setPath(QStringLiteral("blog://-1:All users/12:Family/4711:Dune"));
    QCOMPARE(shown(), (QList<bool>{true, false, false, false, false, false, false}));

    // A user who is neither me nor a contact leaves the view as it was.
    network()->updateObjectFromXml(parse(QStringLiteral("<banneduser><id>30</id><name>mallory</name></banneduser>")));
    view.setPath(QStringLiteral("blog://-1:All users/?/30:mallory"));
    QCOMPARE(view.blog(), contact(kDune)->blog());
}

void tst_WBlog::blogListFollowsConnections()
{
    WBlogView list;
    list.setPath(QStringLiteral("blog://-1:All users"));
    KBlogModel *model = list.model();
    const auto users = [&list] {
        QStringList names;
        for (int row = 0; row < list.model()->rowCount(); ++row)
            names << list.model()->index(row, KBlogModel::UserColumn).data().toString();
        return names;
    };
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    const auto rowOf = [&users](const QString &name) { return int(users().indexOf(name)); };
    QCOMPARE(sorted(users()), (QStringList{"Dune", "Erin"}));
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Last post"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("User"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Last Modification"));
    QVERIFY(!model->headerData(0, Qt::Vertical).isValid());

    // A blog without a post, and one with.
    const QModelIndex erin = model->index(rowOf(QStringLiteral("Erin")), 0);
    QCOMPARE(erin.data().toString(), QStringLiteral("No posts"));
    QVERIFY(!erin.siblingAtColumn(2).data().toDateTime().isValid());
    const QModelIndex dune = model->index(rowOf(QStringLiteral("Dune")), 0);
    QCOMPARE(dune.data().toString(), QStringLiteral("Holiday"));
    QCOMPARE(dune.data(SortRole).toString(), QStringLiteral("holiday"));
    QCOMPARE(dune.data(DescriptionRole), dune.data());
    QCOMPARE(dune.siblingAtColumn(1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(model->userOf(dune.siblingAtColumn(2)), contact(kDune));
    QCOMPARE(dune.data(KBlogModel::UserRole).value<KUserAccepted *>(), contact(kDune));
    QVERIFY(!model->index(0, 0, dune).isValid());
    QVERIFY(!model->index(model->rowCount(), 0).isValid());

    // A summary of a row already listed repaints it.
    QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);
    exchange(mErin, i16(BlogSummary) + i32(1) + utcDate(2461101, 0) + utf16(QStringLiteral("Gig")));
    QVERIFY(layout.count() >= 1);
    QCOMPARE(erin.data().toString(), QStringLiteral("Gig"));

    // Finn connects: a new last row; Erin goes: her row goes.
    QVERIFY(connect(mFinn, kFinn));
    QCOMPARE(users().size(), 3);
    QCOMPARE(users().last(), QStringLiteral("Finn"));
    QVERIFY(disconnect(mErin, kErin));
    QCOMPARE(sorted(users()), (QStringList{"Dune", "Finn"}));
    QVERIFY(connect(mErin, kErin));

    // A group lists its connected members only; the same path again keeps the model.
    list.setPath(QStringLiteral("blog://-1:All users/12:Family"));
    QCOMPARE(users(), (QStringList{"Dune"}));
    KBlogModel *family = list.model();
    list.setPath(QStringLiteral("blog://-1:All users/12:Family"));
    QCOMPARE(list.model(), family);

    // Sorting by the user ignores case.
    list.setPath(QStringLiteral("blog://-1:All users"));
    list.view()->sortByColumn(KBlogModel::UserColumn, Qt::DescendingOrder);
    QCOMPARE(list.proxy()->index(0, 1).data().toString(), QStringLiteral("Finn"));
}

void tst_WBlog::doubleClickPaths()
{
    WBlogView list;
    QSignalSpy paths(&list, &WBlogView::pathRequested);
    const auto clickOn = [&list](qint32 id) {
        for (int row = 0; row < list.proxy()->rowCount(); ++row) {
            const QModelIndex index = list.proxy()->index(row, 1);
            if (index.data(KBlogModel::UserRole).value<KUserAccepted *>()->id() == id) {
                list.indexDoubleClicked(index);
                return true;
            }
        }
        return false;
    };
    list.setPath(QStringLiteral("blog://-1:All users/12:Family"));
    QVERIFY(clickOn(kDune));
    QCOMPARE(paths.takeFirst().at(0).toString(), QStringLiteral("blog://-1:All users/12:Family/4711:Dune"));
    // From a set: the contact's first group, or "?" for one in none.
    list.setPath(QStringLiteral("blog://-2:Unconnected users"));
    QVERIFY(clickOn(kErin));
    QCOMPARE(paths.takeFirst().at(0).toString(), QStringLiteral("blog://-1:All users/13:Band/4712:Erin"));
    QVERIFY(clickOn(kFinn));
    QCOMPARE(paths.takeFirst().at(0).toString(), QStringLiteral("blog://-1:All users/?/4713:Finn"));
    // The path comes back to the page, which shows that blog.
    WBlog page;
    page.setPath(QStringLiteral("blog://-1:All users/?/4713:Finn"));
    QCOMPARE(page.userBlog()->blog(), contact(kFinn)->blog());
}

void tst_WBlog::headerStateSurvives()
{
    network()->settings()->remove(QLatin1String(WBlogView::StateKey));
    {
        WBlogView list;
        list.resize(600, 300);
        list.setPath(QStringLiteral("blog://-1:All users"));
        list.view()->header()->resizeSection(0, 217);
        list.view()->sortByColumn(2, Qt::DescendingOrder);
        QVERIFY(!network()->settings()->value(QLatin1String(WBlogView::StateKey)).toByteArray().isEmpty());
    }
    // As after a restart: a new list reads it back, without saving while it restores.
    WBlogView again;
    again.resize(600, 300);
    const QByteArray stored = network()->settings()->value(QLatin1String(WBlogView::StateKey)).toByteArray();
    again.setPath(QStringLiteral("blog://-1:All users/12:Family"));
    QCOMPARE(again.view()->header()->sectionSize(0), 217);
    QCOMPARE(again.view()->header()->sortIndicatorSection(), 2);
    QCOMPARE(network()->settings()->value(QLatin1String(WBlogView::StateKey)).toByteArray(), stored);
}

void tst_WBlog::ticketEditor()
{
    struct Got
    {
        TBlogTicket ticket;
        int count = 0;
    } got;
    const auto keep = [&got](TBlogTicket *t) {
        got.ticket = *t;
        ++got.count;
    };

    // New: "All groups", every group with it.
    QPointer<WTicketEdit> edit = WTicketEdit::newTicket(nullptr);
    QCOMPARE(edit->title(), QStringLiteral("New ticket"));
    QCOMPARE(edit->subTitle(), QStringLiteral("Indicate title and text for this ticket"));
    QCOMPARE(edit->ticketId(), -1);
    QVERIFY(edit->groupList()->isAllGroupsChecked());
    QCOMPARE(edit->titleField()->maxLength(), 200);
    QObject::connect(edit, &WTicketEdit::ticketAccepted, keep);
    edit->titleField()->setText(QString(250, u'x'));
    QCOMPARE(edit->titleField()->text().size(), 200);
    edit->titleField()->setText(QStringLiteral("Hello"));
    edit->textInput()->setText(QStringLiteral("<b>bold</b>"));
    edit->resize(640, 480);
    edit->move(40, 30);
    const QRect geometry = edit->geometry();
    edit->acceptTicket();
    QCOMPARE(got.count, 1);
    QVERIFY(!got.ticket.deleted);
    QCOMPARE(got.ticket.id, -1);
    QCOMPARE(got.ticket.title, QStringLiteral("Hello"));
    QVERIFY(got.ticket.text.contains(QLatin1String("bold")));
    QVERIFY(got.ticket.forall);
    QVERIFY(got.ticket.groups.contains(12) && got.ticket.groups.contains(13));
    QVERIFY(gone(edit.data()));

    // Editing a ticket for two groups: those two ticked, the whole title selected.
    TBlogTicket two;
    two.id = 42;
    two.title = QStringLiteral("Two groups");
    two.text = QStringLiteral("t");
    two.groups = {12, 13};
    edit = WTicketEdit::editTicket(&two, nullptr);
    QCOMPARE(edit->title(), QStringLiteral("Edit ticket"));
    QCOMPARE(edit->geometry().size(), geometry.size());
    QVERIFY(!edit->groupList()->isAllGroupsChecked());
    QList<qint32> ticked = edit->groupList()->checkedIds();
    std::sort(ticked.begin(), ticked.end());
    QCOMPARE(ticked, (QList<qint32>{12, 13}));
    QCOMPARE(edit->titleField()->selectedText(), QStringLiteral("Two groups"));
    QObject::connect(edit, &WTicketEdit::ticketAccepted, keep);
    // Every group cleared.
    edit->groupList()->setCheckedIds({});
    edit->acceptTicket();
    QCOMPARE(got.ticket.id, 42);
    QVERIFY(!got.ticket.forall);
    QVERIFY(got.ticket.groups.isEmpty());
    QVERIFY(gone(edit.data()));

    // Cancel emits nothing.
    edit = WTicketEdit::editTicket(nullptr, nullptr);
    QCOMPARE(edit->title(), QStringLiteral("New ticket"));
    QObject::connect(edit, &WTicketEdit::ticketAccepted, keep);
    edit->reject();
    QVERIFY(gone(edit.data()));
    QCOMPARE(got.count, 2);
}

void tst_WBlog::commentEditor()
{
    KUserBlog *dunes = contact(kDune)->blog();
    QPointer<WCommentEdit> edit = WCommentEdit::newComment(dunes, 7, nullptr);
    QCOMPARE(edit->title(), QStringLiteral("New comment"));
    QCOMPARE(edit->subTitle(), QStringLiteral("Indicate text for this comment"));
    QVERIFY(edit->minimumWidth() == 325 && edit->minimumHeight() == 275);
    QPushButton *ok = edit->buttonBox()->button(QDialogButtonBox::Ok);
    QVERIFY(ok->isEnabled());
    // Ok follows his connection.
    QVERIFY(disconnect(mDune, kDune));
    QVERIFY(!ok->isEnabled());
    QVERIFY(connect(mDune, kDune));
    QVERIFY(ok->isEnabled());

    TBlogComment got;
    QObject::connect(edit, &WCommentEdit::commentAccepted, [&got](TBlogComment *c) { got = *c; });
    edit->textInput()->setText(QStringLiteral("Nice one"));
    edit->resize(400, 320);
    const QSize size = edit->size();
    edit->acceptComment();
    QCOMPARE(got.id, -1);
    QCOMPARE(got.ticketId, 7);
    QCOMPARE(got.authorId, 1);
    QCOMPARE(got.authorName, network()->me()->title());
    QVERIFY(got.text.contains(QLatin1String("Nice one")));
    QVERIFY(gone(edit.data()));

    // On my blog: a deleted ticket keeps the dialog, one the blog does not hold closes it.
    const qint32 ticket = addMyTicket(QStringLiteral("Short-lived"), true);
    edit = WCommentEdit::newComment(myBlog(), ticket, nullptr);
    QCOMPARE(edit->size(), size);
    myBlog()->setPendingOperation(DeleteTicket);
    myBlog()->executePendingOperation(ticket);
    QCoreApplication::processEvents();
    QVERIFY(edit && edit->isVisible());
    QPointer<WCommentEdit> lost = WCommentEdit::newComment(myBlog(), 99999, nullptr);
    addMyTicket(QStringLiteral("Any change"), true);
    QVERIFY(gone(lost.data()));
    QVERIFY(edit);
    edit->reject();
    QVERIFY(gone(edit.data()));

    // On his blog the same: his answer without the ticket closes the dialog, a ticket he
    // shows deleted keeps it.
    QPointer<WCommentEdit> missing = WCommentEdit::newComment(dunes, 99999, nullptr);
    QPointer<WCommentEdit> held = WCommentEdit::newComment(dunes, 8, nullptr);
    const int asked = mDune.countOf(BlogChangesRequest);
    dunes->refresh();
    QVERIFY(spin([&] { return mDune.countOf(BlogChangesRequest) > asked; }));
    mDune.send(i16(BlogTicket) + i32(1) + i32(8));
    QVERIFY(exchange(mDune, i16(BlogVersion) + i32(3)).isEmpty());
    QVERIFY(dunes->findTicket(8)->deleted);
    QVERIFY(gone(missing.data()));
    QVERIFY(held && held->isVisible());
    held->reject();
    QVERIFY(gone(held.data()));
}

void tst_WBlog::writingReachesContacts()
{
    // Through the view: a new ticket for Family only.
    WUserBlog view;
    view.resize(500, 400);
    view.show();
    view.setPath(QStringLiteral("blog://-1:All users/?/1:alice"));
    view.addTicketClicked();
    WTicketEdit *edit = openDialog<WTicketEdit>(&view);
    QVERIFY(edit);
    edit->titleField()->setText(QStringLiteral("For the family"));
    edit->textInput()->setText(QStringLiteral("Sunday lunch"));
    edit->groupList()->setCheckedIds({12});
    const qsizetype duneFrom = mDune.received().size(), erinFrom = mErin.received().size();
    edit->acceptTicket();
    const qint32 id = myBlog()->lastId();
    const TBlogTicket *stored = myBlog()->findTicket(id);
    QVERIFY(stored && !stored->forall && stored->groups == QList<qint32>{12});
    QCOMPARE(view.progress()->text(), QStringLiteral("Adding ticket..."));
    QVERIFY(view.html().contains(QLatin1String("For the family")));

    // Both hear that my blog changed; only Dune, in Family, gets the ticket on asking.
    QVERIFY(spin([&] { return mDune.received().mid(duneFrom).contains(padded(i16(BlogModified))); }));
    QVERIFY(spin([&] { return mErin.received().mid(erinFrom).contains(padded(i16(BlogModified))); }));
    const auto ticketIds = [](const QList<QByteArray> &got) {
        QList<qint32> ids;
        for (const QByteArray &p : got) {
            if (ScriptedPeer::codeOf(p) == BlogTicket)
                ids << qFromLittleEndian<qint32>(p.constData() + 6);
        }
        return ids;
    };
    QVERIFY(ticketIds(exchange(mDune, i16(BlogChangesRequest) + i32(0))).contains(id));
    QVERIFY(!ticketIds(exchange(mErin, i16(BlogChangesRequest) + i32(0))).contains(id));

    // Edited from its own page: the editor holds it, and the same ticket takes the change.
    view.setPath(QStringLiteral("blog://-1:All users/?/1:alice/%1:For the family").arg(id));
    view.editTicketClicked();
    WTicketEdit *change = openDialog<WTicketEdit>(&view);
    QVERIFY(change);
    QCOMPARE(change->titleField()->text(), QStringLiteral("For the family"));
    change->titleField()->setText(QStringLiteral("Lunch moved"));
    change->acceptTicket();
    QCOMPARE(view.progress()->text(), QStringLiteral("Modifying ticket..."));
    QCOMPARE(myBlog()->lastId(), id);
    QCOMPARE(myBlog()->findTicket(id)->title, QStringLiteral("Lunch moved"));
    QCOMPARE(myBlog()->findTicket(id)->groups, QList<qint32>{12});
    QVERIFY(view.html().contains(QLatin1String("Lunch moved")));

    // A comment on Dune's ticket goes to him as BlogPutComment.
    const int asked = mDune.countOf(BlogChangesRequest);
    view.setPath(QStringLiteral("blog://-1:All users/12:Family/4711:Dune/7:Holiday"));
    QVERIFY(answerChanges(mDune, asked, 3));
    view.addCommentClicked();
    WCommentEdit *comment = openDialog<WCommentEdit>(&view);
    QVERIFY(comment);
    comment->textInput()->setText(QStringLiteral("Enjoy"));
    const qsizetype from = mDune.received().size();
    comment->acceptComment();
    QCOMPARE(view.progress()->text(), QStringLiteral("Adding comment..."));
    QVERIFY(spin([&] {
        for (const QByteArray &p : mDune.received().mid(from)) {
            if (ScriptedPeer::codeOf(p) == BlogPutComment)
                return true;
        }
        return false;
    }));
    QByteArray put;
    for (const QByteArray &p : mDune.received().mid(from)) {
        if (ScriptedPeer::codeOf(p) == BlogPutComment)
            put = p;
    }
    // My id and name, the date, his ticket and my text.
    const QByteArray head = i16(BlogPutComment) + i32(1) + utf16(QStringLiteral("alice"));
    QVERIFY(put.startsWith(head));
    QCOMPARE(put.mid(head.size() + 9, 4), i32(7));
    const QString enjoy = QStringLiteral("Enjoy");
    QVERIFY(put.contains(QByteArray(reinterpret_cast<const char *>(enjoy.utf16()), enjoy.size() * 2)));
}

void tst_WBlog::engineShowsTheDocument()
{
    if (!WWebView::engineRefusal().isEmpty())
        QSKIP("the web engine does not start here");
    WUserBlog view;
    view.resize(400, 300);
    view.show();
    QSignalSpy loaded(view.webView(), &WWebView::loadFinished);
    const int asked = mErin.countOf(BlogChangesRequest);
    view.setPath(QStringLiteral("blog://-1:All users/13:Band/4712:Erin"));
    QVERIFY(answerChanges(mErin, asked, 1));
    if (!spin([&] { return !loaded.isEmpty(); }, 30000))
        QSKIP("the web engine did not load a page");
    QVERIFY(loaded.last().at(0).toBool());
    // The style sheet beside the program paints the page's background.
    QImage shot;
    QVERIFY(spin(
        [&] {
            shot = view.webView()->grab().toImage();
            return !shot.isNull() && shot.pixelColor(4, 4) == QColor(0xee, 0xf1, 0xf5);
        },
        20000));

    // A document above what the engine takes in memory is shown whole, from a file that
    // only the user may read.
    loaded.clear();
    const QString big =
        view.html().replace(QLatin1String("</body>"), QString(2 * 1024 * 1024, u'x') + QLatin1String("</body>"));
    view.webView()->setDocument(big, QUrl::fromLocalFile(QStringLiteral(TL_BIN_DIR "/blog/")));
    QVERIFY(spin([&] { return !loaded.isEmpty(); }, 60000));
    QVERIFY(loaded.last().at(0).toBool());
    const QFileInfoList files = QDir(QDir::tempPath()).entryInfoList({QStringLiteral("tessaloom-*.html")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().size() > 2 * 1024 * 1024);
    QCOMPARE(files.first().permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

// The server has no picture for Dune (404, as cmd_getavatar answers for a user without
// one): his comment shows the default avatar, not a broken picture.
void tst_WBlog::commentAuthorWithoutPictureGetsTheDefault()
{
    if (!WWebView::engineRefusal().isEmpty())
        QSKIP("the web engine does not start here");
    int avatarAsks = 0;
    mServer.setScript([&avatarAsks](const ScriptedHttpServer::Request &request) {
        ScriptedHttpServer::Reply reply;
        if (request.path.startsWith("/commands/cmd_getavatar.php")) {
            ++avatarAsks;
            reply.status = 404;
            reply.contentType = "text/html";
            reply.body = "<html><body>Not Found</body></html>";
        } else {
            reply.body = ScriptedHttpServer::statusAnswer("OK");
        }
        return reply;
    });
    // The default avatar's figure: the most frequent of its opaque colours that the page's
    // own backgrounds (white, #eef1f5, #f4f6f9) do not come near.
    const QImage avatar = QImage(QStringLiteral(":/avatars/user")).convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < avatar.height(); ++y) {
        for (int x = 0; x < avatar.width(); ++x) {
            if (qAlpha(avatar.pixel(x, y)) == 255)
                ++counts[avatar.pixel(x, y)];
        }
    }
    const auto distance = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
    };
    QRgb colour = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const bool apart = distance(it.key(), qRgb(255, 255, 255)) > 60
            && distance(it.key(), qRgb(0xee, 0xf1, 0xf5)) > 60 && distance(it.key(), qRgb(0xf4, 0xf6, 0xf9)) > 60;
        if (apart && (!colour || it.value() > counts.value(colour)))
            colour = it.key();
    }
    QVERIFY(colour);
    const auto near = [colour, distance](QRgb p) { return distance(p, colour) < 24; };

    WUserBlog view;
    view.resize(500, 500);
    view.show();
    QSignalSpy loaded(view.webView(), &WWebView::loadFinished);
    const int asked = mDune.countOf(BlogChangesRequest);
    view.setPath(QStringLiteral("blog://-1:All users/12:Family/4711:Dune/7:Holiday"));
    QVERIFY(answerChanges(mDune, asked, 3));
    QVERIFY(spin([&] { return view.html().contains(QLatin1String("cmd_getavatar.php")); }));
    if (!spin([&] { return !loaded.isEmpty(); }, 30000))
        QSKIP("the web engine did not load a page");
    QVERIFY(spin([&] { return avatarAsks > 0; }, TestWait::ceiling()));
    // A 48-pixel avatar holds some hundreds of pixels of its figure; a broken picture's
    // 16-pixel icon cannot.
    int found = 0;
    QVERIFY(spin(
        [&] {
            const QImage shot = view.webView()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            found = 0;
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x)
                    found += near(shot.pixel(x, y));
            }
            return found > 300;
        },
        20000));
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
}

void tst_WBlog::goneGroupEmptiesTheList()
{
    // Last, as Band (13), Erin's only group, goes for good.
    if (!contact(kErin)->isConnected())
        QVERIFY(connect(mErin, kErin));
    WBlogView list;
    list.setPath(QStringLiteral("blog://-1:All users/13:Band"));
    QCOMPARE(list.proxy()->rowCount(), 1);
    network()->groups()->removeGroup(AppNetwork::group(13));
    QCOMPARE(list.proxy()->rowCount(), 0);
    QVERIFY(!list.object());

    // Listed from a set, she now has no group: "?".
    QSignalSpy paths(&list, &WBlogView::pathRequested);
    list.setPath(QStringLiteral("blog://-2:Unconnected users"));
    for (int row = 0; row < list.proxy()->rowCount(); ++row) {
        const QModelIndex index = list.proxy()->index(row, 0);
        if (index.data(KBlogModel::UserRole).value<KUserAccepted *>() == contact(kErin))
            list.indexDoubleClicked(index);
    }
    QCOMPARE(paths.size(), 1);
    QCOMPARE(paths.first().at(0).toString(), QStringLiteral("blog://-1:All users/?/4712:Erin"));
}

int main(int argc, char **argv)
{
    // The program's folder, where the blog's style sheet stands.
    TestApp::useProgramSettings();
    QSettings().setValue(QStringLiteral("Kernel/Directory"), QStringLiteral(TL_BIN_DIR));
    KMain app(argc, argv);
    tst_WBlog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wblog.moc"
