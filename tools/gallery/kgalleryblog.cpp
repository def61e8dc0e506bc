/*
 * Builds the gallery's blog pictures: my own blog, a contact's blog, the lists of blogs and the
 * ticket and comment editors. They rely on blogNetwork(), which once per process creates the
 * contacts and feeds Marta's and Pia's blogs with hand-made wire messages, packed by le32(),
 * text16() and date() and handed on by deliver(). My own blog is filled separately by
 * fillMyBlog(). Both fillings are shared between pictures and never undone, so the order in which
 * pictures are built matters.
 */
#include "kgallery.h"

#include "blog/kblogme.h"
#include "blog/kblogmessages.h"
#include "blog/ui/wblogview.h"
#include "blog/ui/wcommentedit.h"
#include "blog/ui/wticketedit.h"
#include "blog/ui/wuserblog.h"
#include "core/kclock.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"
#include "users/ui/wgrouplist.h"
#include "widgets/wtextinput.h"

#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

namespace {

// Comment authors' pictures, answered on loopback inside the gallery.
class GalleryAvatars : public QObject
{
public:
    // No port is named, so the system picks a free one and url() is valid only after listen().
    // Requests are answered from this thread's event loop: a picture arrives only while events are
    // processed.
    GalleryAvatars()
    {
        mServer.listen(QHostAddress::LocalHost);
        connect(&mServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = mServer.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray head = socket->readAll();
                    // The id must end at a space, where the request target ends, or at an
                    // ampersand, so id=210 is not taken for Marta's 21. Other requests get the
                    // male picture.
                    const bool known = head.contains("id=21 ") || head.contains("id=21&");
                    QFile file(known ? QStringLiteral(":/avatars/femaleuser") : QStringLiteral(":/avatars/maleuser"));
                    file.open(QIODevice::ReadOnly);
                    const QByteArray picture = file.readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                                  + QByteArray::number(picture.size()) + "\r\nConnection: close\r\n\r\n" + picture);
                    // Closes only once the bytes written above have gone out; the disconnected
                    // signal then gets the socket deleted.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(mServer.serverPort()); }

private:
    QTcpServer mServer;
};

// Lowest byte first: 6 becomes 06 00 00 00. That is why le32(code).left(2) is still the same
// number in 16 bits, the form deliver() reads.
QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// The prefix counts bytes, not characters, and no terminator follows: "Hi" gives 04 00 00 00 48 00
// 69 00. An empty text is just four zero bytes.
QByteArray text16(const QString &s)
{
    QByteArray b = le32(qint32(s.size() * 2));
    for (QChar c : s) {
        b += char(c.unicode() & 0xFF);
        b += char(c.unicode() >> 8);
    }
    return b;
}

// Day and time must both come from the UTC value: 00:30 at UTC+2 belongs to the day before, at
// 22:30, which is 81,000,000 ms.
QByteArray date(const QDateTime &when)
{
    const QDateTime utc = when.toUTC();
    return le32(qint32(utc.date().toJulianDay())) + le32(utc.time().msecsSinceStartOfDay()) + QByteArray(1, '\2');
}

// A message of a contact of this version, as his connection hands it to his blog.
void deliver(KUserAccepted *contact, const QByteArray &payload)
{
    KCnxMsgIn in(payload);
    in.setPeerVersion(contact->version());
    qint16 code = 0;
    in >> code;
    // Reading the code has moved the stream on by two bytes, so the blog starts at the message's
    // first field.
    contact->blog()->dispatchMessage(code, &in);
}

// Alice's Family (31) with Marta (connected) and Olaf (away); Marta's blog filled.
KNetwork *blogNetwork()
{
    KNetwork *net = galleryNetwork(true);
    static bool made = false;
    const QDateTime kNow = KClock::now();
    if (made)
        return net;
    made = true;
    // Never deleted, so the server goes on answering while later pictures load. Its port can
    // differ from run to run, hence the setting is written anew in each.
    static auto *avatars = new GalleryAvatars;
    QSettings().setValue(QStringLiteral("Network/CommandServer"), avatars->url());
    // Groups come before the users, whose XML refers to them by id.
    net->groups()->createGroup(galleryXml(QStringLiteral("<group><id>31</id><name>Family</name></group>")));
    net->groups()->createGroup(galleryXml(QStringLiteral("<group><id>32</id><name>Choir</name></group>")));
    for (const QString &xml :
         {QStringLiteral("<accepteduser><id>21</id><name>marta</name><surname>Marta Lind</surname>"
                         "<version>3.01.006</version><group>31</group></accepteduser>"),
          QStringLiteral("<accepteduser><id>22</id><name>olaf</name><version>3.01.006</version><group>31</group>"
                         "</accepteduser>"),
          QStringLiteral("<accepteduser><id>23</id><name>pia</name><version>3.01.006</version><group>32</group>"
                         "</accepteduser>")})
        net->users()->createUser(galleryXml(xml));
    if (!net->rootObject(-1)) {
        auto *all = new KUserSet(-1, net);
        all->setName(gallerySetName(-1));
        net->addRootObject(all);
    }
    auto *marta = qobject_cast<KUserAccepted *>(net->users()->userById(21));
    auto *pia = qobject_cast<KUserAccepted *>(net->users()->userById(23));
    // Olaf (22) gets no such state: blog_contact_not_connected needs him away.
    marta->setState(StateConnected, 0);
    pia->setState(StateConnected, 0);
    // Her tickets come as the answer to my request for them.
    marta->blog()->refresh();
    // Nothing in the bytes names a field, so the order here must be exactly the one the blog
    // reads: code, three numbers, date, title, text.
    deliver(marta,
            le32(BlogTicket).left(2) + le32(0) + le32(3) + le32(4) + date(kNow.addDays(-2))
                + text16(QStringLiteral("Spring in the garden"))
                + text16(QStringLiteral("<p>The <span style=\"color:#2a7a2a;\">tulips</span> are out, and the "
                                        "old apple tree has <b>blossom</b> again.</p>")));
    deliver(marta,
            le32(BlogTicket).left(2) + le32(0) + le32(5) + le32(6) + date(kNow.addSecs(-3 * 3600))
                + text16(QStringLiteral("Concert on Friday"))
                + text16(QStringLiteral("<p>We sing at the town hall at eight. Bring a cushion!</p>")));
    // The third number after the code, 5, is the id of the concert ticket, also used by the
    // blog_contact_ticket path and the comment editor; the last, 1, is alice's own id.
    deliver(marta,
            le32(BlogComment).left(2) + le32(0) + le32(6) + le32(5) + le32(6) + le32(1)
                + text16(QStringLiteral("alice")) + date(kNow.addSecs(-3600))
                + text16(QStringLiteral("I'll be there.")));
    deliver(marta, le32(BlogVersion).left(2) + le32(6));
    deliver(pia, le32(BlogSummary).left(2) + le32(1) + date(kNow.addDays(-1)) + text16(QStringLiteral("New songs")));
    deliver(marta,
            le32(BlogSummary).left(2) + le32(0) + date(kNow.addSecs(-3600))
                + text16(QStringLiteral("Concert on Friday")));
    return net;
}

KBlogMe *myBlog()
{
    return qobject_cast<KBlogMe *>(blogNetwork()->me()->blog());
}

// My blog: a ticket for everyone with two comments, one for Family.
void fillMyBlog()
{
    static bool filled = false;
    // The exchange returns the old value, false on the first call only, so the two pictures that
    // call this share one set of tickets.
    if (std::exchange(filled, true))
        return;
    TBlogTicket t;
    t.title = QStringLiteral("Holiday photos are up");
    t.text = QStringLiteral("<p>The pictures of the lake are in my shared folder <i>Summer</i>. "
                            "<a href=\"https://example.org/map\">The map</a> shows where we walked.</p>");
    t.forall = true;
    myBlog()->setPendingOperation(AddTicket);
    myBlog()->executePendingOperation(t);
    // Read before the second ticket is added, so that both comments below go to the holiday ticket
    // and not to the lunch.
    const qint32 first = myBlog()->lastId();
    t.title = QStringLiteral("Sunday lunch");
    t.text = QStringLiteral("<p>At our place, one o'clock. Who brings dessert?</p>");
    // The same struct is used again, so forall has to be turned off for the groups to limit the
    // ticket to Family.
    t.forall = false;
    t.groups = {31};
    myBlog()->setPendingOperation(AddTicket);
    myBlog()->executePendingOperation(t);
    TBlogComment c;
    c.ticketId = first;
    c.authorId = 21;
    c.authorName = QStringLiteral("marta");
    c.text = QStringLiteral("<p>Lovely light on the water!</p>");
    myBlog()->addComment(c);
    // blogNetwork() makes no user 99. The ticketId set above stays, so this comment lands under
    // the same ticket.
    c.authorId = 99;
    c.authorName = QStringLiteral("someone-gone");
    c.text = QStringLiteral("<p>Which camera was it?</p>");
    myBlog()->addComment(c);
}

QWidget *blogView(const QString &englishPath)
{
    const QString path = galleryPath(englishPath);
    blogNetwork();
    auto *view = new WUserBlog;
    view->resize(560, 420);
    view->show();
    view->setPath(path);
    // No contact answers here: what the copy holds is what he would have sent.
    view->blogModified();
    return view;
}

// The sample ticket serves only the existing case; a new one just gets a title. The network is
// made first because the ticket names group 31.
QWidget *ticketEdit(bool existing, int page)
{
    blogNetwork();
    TBlogTicket t;
    t.id = 4;
    t.title = QStringLiteral("Sunday lunch");
    t.text = QStringLiteral("<p>At our place, one o'clock. Who brings <b>dessert</b>?</p>");
    t.groups = {31};
    WTicketEdit *edit = existing ? WTicketEdit::editTicket(&t, nullptr) : WTicketEdit::newTicket(nullptr);
    if (!existing)
        edit->titleField()->setText(QStringLiteral("First post"));
    edit->resize(560, 420);
    edit->setCurrentIndex(page);
    return edit;
}

} // namespace

void addBlogPictures(KGallery &gallery)
{
    // Given to the pictures made by blogView(); the WBlogView lists and the editors go without it.
    const int webSettle = 2500;
    // Needs my blog still without tickets. Nothing here removes those of fillMyBlog(), so this
    // picture must be built before the two that call it.
    gallery.add(
        QStringLiteral("blog_mine_empty"), [] { return blogView(QStringLiteral("blog://-1:All users/?/1:alice")); },
        webSettle);
    gallery.add(
        QStringLiteral("blog_mine_list"),
        [] {
            blogNetwork();
            fillMyBlog();
            return blogView(QStringLiteral("blog://-1:All users/?/1:alice"));
        },
        webSettle);
    gallery.add(
        QStringLiteral("blog_mine_ticket_comments"),
        [] {
            blogNetwork();
            fillMyBlog();
            // The ticket with the comments, one by an author without a picture.
            TBlogTicket commented = myBlog()->tickets().first();
            // The id is given at run time, so the ticket is found by its title; without a match
            // the first one stays chosen.
            for (const TBlogTicket &ticket : myBlog()->tickets()) {
                if (ticket.title.startsWith(QLatin1String("Holiday")))
                    commented = ticket;
            }
            return blogView(
                QStringLiteral("blog://-1:All users/?/1:alice/%1:%2").arg(commented.id).arg(commented.title));
        },
        webSettle);
    gallery.add(
        QStringLiteral("blog_contact"),
        [] { return blogView(QStringLiteral("blog://-1:All users/31:Family/21:Marta Lind")); }, webSettle);
    gallery.add(
        QStringLiteral("blog_contact_ticket"),
        [] { return blogView(QStringLiteral("blog://-1:All users/31:Family/21:Marta Lind/5:Concert on Friday")); },
        webSettle);
    gallery.add(
        QStringLiteral("blog_contact_not_connected"),
        [] { return blogView(QStringLiteral("blog://-1:All users/31:Family/22:olaf")); }, webSettle);
    gallery.add(QStringLiteral("blog_list_group"), [] {
        blogNetwork();
        auto *list = new WBlogView;
        list->resize(560, 220);
        list->setPath(galleryPath(QStringLiteral("blog://-1:All users/31:Family")));
        return list;
    });
    // Starting at the root, this path also takes in Pia from Choir, whom the Family path of
    // blog_list_group leaves out.
    gallery.add(QStringLiteral("blog_list_all"), [] {
        blogNetwork();
        auto *list = new WBlogView;
        list->resize(560, 220);
        list->setPath(galleryPath(QStringLiteral("blog://-1:All users")));
        return list;
    });
    gallery.add(QStringLiteral("blog_ticketedit_new"), [] { return ticketEdit(false, 0); });
    gallery.add(QStringLiteral("blog_ticketedit_edit"), [] { return ticketEdit(true, 0); });
    gallery.add(QStringLiteral("blog_ticketedit_edit_groups"), [] { return ticketEdit(true, 1); });
    gallery.add(QStringLiteral("blog_commentedit_new"), [] {
        blogNetwork();
        auto *marta = qobject_cast<KUserAccepted *>(blogNetwork()->users()->userById(21));
        WCommentEdit *edit = WCommentEdit::newComment(marta->blog(), 5, nullptr);
        edit->textInput()->setText(QStringLiteral("See you there!"));
        return edit;
    });
}
