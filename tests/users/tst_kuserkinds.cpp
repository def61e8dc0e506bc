/*
 * Checks how the signed-in user, contacts, banned users and both kinds of invitation react to XML
 * from the server, and what they then show to the views. Tests that need a network build a
 * UsersFixture from the same user and group text, feed further elements through updateUser() or
 * updateObjectFromXml(), then fetch users by id and compare. Contact states are driven by
 * setState(), with signals recorded by spies or lambdas. The icon and picture tests call mostly
 * static functions, and the last test looks up type names.
 */
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "network/knetwork.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuseraddress.h"
#include "users/kuserbanned.h"
#include "users/kuserinvited.h"
#include "users/kuserinviteme.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kusermodel.h"
#include "users/kuserset.h"
#include "usersfixture.h"

#include <QBuffer>
#include <QMetaType>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString kAddress = QStringLiteral(
    "<address><key>mykey</key><publicip>203.0.113.5</publicip><privateip>192.168.1.2</privateip><port>3728</port></address>");
// Built from kAddress, so it must stay below it: constants in one source file are initialised from
// top to bottom.
const QString kMe = QStringLiteral("<me><id>1</id><name>Me</name>%1</me>").arg(kAddress);
const QString kGroups = QStringLiteral("<group><id>0</id><name/></group>");
} // namespace

class tst_KUserKinds : public QObject
{
    Q_OBJECT
private slots:
    void myAddressChange_data();
    void myAddressChange();
    void contactAddressAndVersion();
    void contactState();
    void contactNeverSeen();
    void kindsFaceTheViews();
    void userIcons_data();
    void userIcons();
    void userIconsDifferByMark();
    void builtInPictures();
    void answerRouting();
    void metaTypeNames();
};

void tst_KUserKinds::myAddressChange_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("aborts");
    QTest::newRow("same address") << kAddress << false;
    // replace() changes the string in place, so it works on a copy of the constant. The text 3728
    // occurs once in it, as the port.
    QTest::newRow("other port") << QString(kAddress).replace(QStringLiteral("3728"), QStringLiteral("3729")) << true;
    // For my own record a missing address counts as a change and aborts, whereas a contact keeps
    // the address it had.
    QTest::newRow("no address child") << QString() << true;
}

void tst_KUserKinds::myAddressChange()
{
    QFETCH(QString, address);
    QFETCH(bool, aborts);
    UsersFixture f(kMe, kGroups);
    KUserMe *me = f.network()->users()->me();
    QCOMPARE(me->address()->port(), quint16(3728));
    QCOMPARE(me->address()->key(), QStringLiteral("mykey"));
    QCOMPARE(me->versionText(), QStringLiteral("3.01.006"));
    // The network has to be open first, or the isOpened() check for the unchanged address would
    // fail at the end.
    f.network()->setState(KNetwork::Opened, 0);
    QSignalSpy closed(f.network(), &KNetwork::closed);
    // The update also claims version 2.5, which must not replace my own.
    f.network()->users()->updateUser(
        f.element(QStringLiteral("<me><id>1</id><version>2.5</version>%1</me>").arg(address)));
    if (!aborts) {
        QCOMPARE(me->version(), (3 << 16) + (1 << 8) + 6); // my version is the program's own
        QCOMPARE(me->address()->port(), quint16(3728));
    }
    QCOMPARE(closed.count(), 0); // the abort is queued, never run inside the reading
    // Runs the queued abort. Up to here the count had to be 0, so that the list isn't torn down
    // while it is still reading the element.
    QCoreApplication::processEvents();
    QCOMPARE(closed.count(), aborts ? 1 : 0);
    QCOMPARE(f.network()->isOpened(), !aborts);
    // After an abort users() is null, so me must not be used past processEvents().
    QCOMPARE(!f.network()->users(), aborts);
}

void tst_KUserKinds::contactAddressAndVersion()
{
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    users->updateUser(f.element(QStringLiteral(
        "<accepteduser><id>8</id><name>Dan</name><version>2.5</version>"
        "<address><relayip>198.51.100.1</relayip><publicip>203.0.113.9</publicip><port>4000</port><key>k</key></address>"
        "<statustext>away a bit</statustext><statustext>second</statustext></accepteduser>")));
    // The cast gives null if id 8 was created as another kind of user, so it also ties the element
    // name to the class.
    auto *dan = qobject_cast<KUserAccepted *>(users->userById(8));
    QCOMPARE(dan->address()->relayIp(), QStringLiteral("198.51.100.1"));
    QCOMPARE(dan->address()->port(), quint16(4000));
    // Of two statustext children the first one counts.
    QCOMPARE(dan->statusText(), QStringLiteral("away a bit"));
    // "2.5" has two parts and packs as (2 << 8) + 5, which is 0x205; "3.01.006" has three and
    // packs as 0x30106.
    QCOMPARE(dan->version(), 0x205);

    // A new port is taken; the version of a connected contact comes from its greeting.
    QSignalSpy statusText(dan, &KUserMore::statusTextModified);
    dan->setState(StateConnected, 0);
    users->updateUser(f.element(QStringLiteral(
        "<accepteduser><id>8</id><version>3.01.006</version>"
        "<address><relayip>198.51.100.1</relayip><publicip>203.0.113.9</publicip><port>4001</port><key>k</key></address>"
        "<statustext>away a bit</statustext></accepteduser>")));
    QCOMPARE(dan->address()->port(), quint16(4001));
    QCOMPARE(dan->version(), 0x205);
    // The second update repeated the same status text, so no signal may be sent for it.
    QCOMPARE(statusText.count(), 0);
    // Once the contact is unconnected, the server's version is accepted again: the same "3.01.006"
    // that was ignored above now replaces 0x205.
    dan->setState(StateUnconnected, 1);
    users->updateUser(f.element(QStringLiteral("<accepteduser><id>8</id><version>3.01.006</version></accepteduser>")));
    QCOMPARE(dan->version(), (3 << 16) + (1 << 8) + 6);
    QCOMPARE(dan->address()->port(), quint16(4001)); // no address child: unchanged
}

void tst_KUserKinds::contactState()
{
    UsersFixture f(kMe, kGroups);
    f.network()->users()->updateUser(f.element(QStringLiteral(
        "<accepteduser><id>8</id><name>Dan</name><lastconnection>2020-01-01</lastconnection></accepteduser>")));
    auto *dan = qobject_cast<KUserAccepted *>(f.network()->users()->userById(8));
    QStringList order;
    // Declared after order and the fixture, so it is destroyed before them. That cuts the
    // connections first, and a signal sent during teardown can't reach lambdas that refer to a
    // dead list.
    QObject context;
    connect(dan, &KUserAccepted::stateChanged, &context,
            [&](qint32 old) { order << QStringLiteral("state:%1").arg(old); });
    connect(dan, &KUserAccepted::connected, &context, [&] { order << QStringLiteral("connected"); });
    connect(dan, &KUserAccepted::disconnected, &context, [&] { order << QStringLiteral("disconnected"); });
    connect(dan, &KObject::modified, &context, [&] { order << QStringLiteral("modified"); });
    dan->setState(StateSearching, 0);
    dan->setState(StateConnected, 0);
    // Same state and same second argument: this call must emit nothing. The next one changes just
    // the second argument, to 2, and yields a lone "modified".
    dan->setState(StateConnected, 0);
    dan->setState(StateConnected, 2);
    dan->setState(StateUnconnected, 1);
    // The number after "state:" is the old state. Going to searching logs 0, going to connected
    // logs 1, and leaving connected logs 3. In each case stateChanged comes first, then connected
    // or disconnected if it applies, and modified last, so a view that refreshes on modified sees
    // the finished change.
    QCOMPARE(order,
             (QStringList{"state:0", "modified", "state:1", "connected", "modified", "modified", "state:3",
                          "disconnected", "modified"}));
    // The second argument of the last setState() is kept as the close reason.
    QCOMPARE(dan->closeReason(), 1);
    // The expected text is computed from the date, so the check holds on whatever day the test
    // runs.
    QCOMPARE(dan->stateText(), QStringLiteral("Unconnected (%1)").arg(KTranslator::daysAgoText(QDate(2020, 1, 1))));
    QCOMPARE(dan->data(ConnectionStateRole).toString(), dan->stateText());
    QCOMPARE(dan->subTitle(),
             QStringLiteral("Last connection %1").arg(KTranslator::relativeDayText(QDate(2020, 1, 1)).toLower()));
    dan->setState(StateConnected, 0);
    QCOMPARE(dan->subTitle(), QStringLiteral("Connected (Available)"));
    dan->setStatus(StatusBusy);
    QCOMPARE(dan->stateText(), QStringLiteral("Connected (Busy)"));
}

void tst_KUserKinds::contactNeverSeen()
{
    // A contact the server knows no last connection for: every view says it is unknown.
    UsersFixture f(kMe, kGroups);
    f.network()->users()->updateUser(
        f.element(QStringLiteral("<accepteduser><id>8</id><name>Dan</name></accepteduser>")));
    auto *dan = qobject_cast<KUserAccepted *>(f.network()->users()->userById(8));
    QVERIFY(dan);
    QVERIFY(dan->lastConnection().isNull());
    QCOMPARE(dan->stateText(), QStringLiteral("Unconnected"));
    QCOMPARE(dan->subTitle(), QStringLiteral("Never seen connected"));
    // The network tree's set of all users, as the main window makes it.
    KUserSet all(-1);
    // The set is declared before the model that shows it, so the model is destroyed first.
    all.setObjectName(QStringLiteral("All users"));
    all.addUser(dan);
    KUserModel model;
    model.showUserSet(&all);
    QModelIndex row;
    // The row is searched for by its user, so the test doesn't depend on where the model places
    // it.
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.userAt(model.index(r, 0)) == dan)
            row = model.index(r, 0);
    }
    QVERIFY(row.isValid());
    QCOMPARE(row.siblingAtColumn(1).data().toString(), QStringLiteral("Unknown"));
    QCOMPARE(row.data(SubTextRole).toString(), QStringLiteral("Unknown"));
    // Leaving out the first letter catches both "Undefined" and "undefined" in a text shown to the
    // user.
    for (const QString &text : {dan->stateText(), dan->subTitle(), row.siblingAtColumn(1).data().toString()})
        QVERIFY2(!text.contains(QLatin1String("ndefined")), qPrintable(text));
}

void tst_KUserKinds::kindsFaceTheViews()
{
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    users->updateUser(f.element(
        QStringLiteral("<accepteduser><id>8</id><name>dan</name><comments>old friend</comments></accepteduser>")));
    users->updateUser(f.element(QStringLiteral("<banneduser><id>9</id><name>eve</name></banneduser>")));
    users->updateUser(
        f.element(QStringLiteral("<invitemeuser><id>10</id><name>ivy</name><message>hello</message></invitemeuser>")));
    // Dated today, so the relative text expected further down can be computed from the current
    // date.
    users->updateUser(f.element(
        QStringLiteral("<inviteduser><id>11</id><name>joe</name><creationdate>%1</creationdate></inviteduser>")
            .arg(QDate::currentDate().toString(Qt::ISODate))));
    KUser *dan = users->userById(8);
    QCOMPARE(dan->data(UserCommentsRole).toString(), QStringLiteral("old friend"));
    // The list comparison covers the order of the actions as well as their presence.
    QCOMPARE(dan->actions(), (QList<qint32>{43, 44, 2, 45}));
    QVERIFY(dan->isRenamable());
    QVERIFY(users->userById(9)->isRenamable());
    QCOMPARE(users->userById(9)->actions(), QList<qint32>{48});
    QCOMPARE(users->userById(10)->actions(), (QList<qint32>{46, 47}));
    QCOMPARE(qobject_cast<KUserInviteMe *>(users->userById(10))->message(), QStringLiteral("hello"));
    QVERIFY(!qobject_cast<KUserInviteMe *>(users->userById(10))->isLimitReached());
    QVERIFY(!users->userById(10)->isRenamable());
    QCOMPARE(users->userById(11)->subTitle(),
             QStringLiteral("Invited on %1").arg(KTranslator::relativeDayText(QDate::currentDate()).toLower()));
    // While a user is busy it must offer no actions, whichever of the four kinds it is.
    for (int id : {8, 9, 10, 11}) {
        users->userById(id)->setBusy(2);
        QVERIFY(users->userById(id)->actions().isEmpty());
    }
}

void tst_KUserKinds::userIcons_data()
{
    QTest::addColumn<int>("relation");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("exists");
    QTest::newRow("me available") << 0 << 0 << true;
    QTest::newRow("contact busy") << 16 << 4 << true;
    QTest::newRow("contact not connected") << 16 << 8 << true;
    QTest::newRow("invited not connected") << 32 << 8 << true;
    QTest::newRow("blocked, plain") << 80 << 12 << true;
    // This row and the next two pair numbers that have no icon. The result must be a null icon,
    // not a substitute picture.
    QTest::newRow("invited has no presence") << 32 << 0 << false;
    QTest::newRow("blocked has no busy") << 80 << 4 << false;
    QTest::newRow("unknown relation") << 96 << 8 << false;
}

void tst_KUserKinds::userIcons()
{
    QFETCH(int, relation);
    QFETCH(int, state);
    QFETCH(bool, exists);
    // Whether an icon exists must not depend on the gender, so each row is tried with all three
    // values.
    for (EUserGender g : {GenderMale, GenderFemale, GenderUnknown}) {
        const QIcon icon = KUser::userIcon(relation, state, g);
        QCOMPARE(icon.isNull(), !exists);
        if (exists) {
            // An existing icon carries two sizes: the 16 by 16 one and the wide 24 by 16 one,
            // which userIconsDifferByMark() uses to compare presence.
            QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
            QVERIFY(icon.availableSizes().contains(QSize(24, 16)));
        }
    }
    if (exists) {
        // Female figures differ from male ones; an unknown gender is drawn male.
        const QImage male = KUser::userIcon(relation, state, GenderMale).pixmap(QSize(16, 16)).toImage();
        QVERIFY(male != KUser::userIcon(relation, state, GenderFemale).pixmap(QSize(16, 16)).toImage());
        QCOMPARE(KUser::userIcon(relation, state, GenderUnknown).pixmap(QSize(16, 16)).toImage(), male);
    }
}

void tst_KUserKinds::userIconsDifferByMark()
{
    // The icons share their few pictures: each relation keeps its own mark, and the wide
    // icons their presence dot.
    QList<QImage> marked;
    // The state is held at 8 while the relation varies. Each image is compared with those gathered
    // before it, so the six relations are checked pair by pair, and the message names the first
    // relation that repeats a picture.
    for (int relation : {0, 16, 32, 48, 64, 80}) {
        const QImage image = KUser::userIcon(relation, 8, GenderMale).pixmap(QSize(16, 16)).toImage();
        QVERIFY2(!marked.contains(image), qPrintable(QString::number(relation)));
        marked.append(image);
    }
    // Here the relation is held at 16 and the state varies. The size picks the wide picture, as
    // the small one isn't what is being tested.
    const auto wide = [](int state) {
        return KUser::userIcon(16, state, GenderFemale).pixmap(QSize(24, 16)).toImage();
    };
    QVERIFY(wide(0) != wide(4));
    QVERIFY(wide(0) != wide(8));
    QVERIFY(wide(4) != wide(8));
}

void tst_KUserKinds::builtInPictures()
{
    const QByteArray male = KUser::defaultAvatar(GenderMale);
    const QByteArray female = KUser::defaultAvatar(GenderFemale);
    const QByteArray unknown = KUser::defaultAvatar(GenderUnknown);
    QVERIFY(male.startsWith("\x89PNG"));
    // Unlike the small icons, where an unknown gender is drawn male, the avatars have a picture of
    // their own for it.
    QVERIFY(male != female && female != unknown && male != unknown);
    // 5 is outside the three genders and must give empty bytes, not one of the pictures.
    QVERIFY(KUser::defaultAvatar(static_cast<EUserGender>(5)).isEmpty());
    // Read as PNG without asking the image-format plugins, yet the same bytes as a
    // picture read by its name alone and written out again.
    const auto written = [](const char *name) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // The buffer must be open for writing before save() can put the PNG bytes into the array
        // behind it.
        buffer.open(QIODevice::WriteOnly);
        QPixmap(QString::fromLatin1(name)).save(&buffer, "png");
        return bytes;
    };
    QCOMPARE(male, written(":/avatars/maleuser"));
    QCOMPARE(female, written(":/avatars/femaleuser"));
    QCOMPARE(unknown, written(":/avatars/user"));
    QCOMPARE(KUserSet::groupPicture(false), written(":/avatars/group"));
    // QPixmap has no equality operator, so both sides are turned into images to compare their
    // pixels.
    QCOMPARE(pngPixmap(QStringLiteral(":/avatars/group")).toImage(),
             QPixmap(QStringLiteral(":/avatars/group")).toImage());
    // A name that doesn't exist in the resources must give a null pixmap or icon, which callers
    // can test for.
    QVERIFY(pngPixmap(QStringLiteral(":/avatars/none")).isNull());
    QVERIFY(pngIcon(QStringLiteral(":/avatars/none")).isNull());

    UsersFixture f(kMe, kGroups);
    f.network()->users()->updateUser(
        f.element(QStringLiteral("<inviteduser><id>4</id><gender>F</gender></inviteduser>")));
    KUser *user = f.network()->users()->userById(4);
    // Starts as true so that the check below proves avatarData() cleared it. The user has a gender
    // but no picture in its element, so the built-in female avatar is the final answer and nothing
    // is pending.
    bool pending = true;
    QCOMPARE(user->avatarData(&pending), female);
    QVERIFY(!pending);
    QCOMPARE(user->avatarPixmap().size(), QSize(81, 81));
}

void tst_KUserKinds::answerRouting()
{
    UsersFixture f(kMe, kGroups);
    KNetwork *net = f.network();
    // One entry point takes all three elements and must sort them by tag name. The group goes in
    // first, since the contact after it refers to id 6.
    net->updateObjectFromXml(f.element(QStringLiteral("<group><id>6</id><name>Six</name></group>")));
    net->updateObjectFromXml(
        f.element(QStringLiteral("<accepteduser><id>8</id><name>Dan</name><group>6</group></accepteduser>")));
    net->updateObjectFromXml(f.element(QStringLiteral("<chatmessage><id>3</id></chatmessage>")));
    QVERIFY(net->groups()->groupById(6));
    QCOMPARE(net->users()->userById(8)->groups().size(), 1);
    // The two users are me and Dan. The chat message also has an id, but it must not end up in the
    // user list.
    QCOMPARE(net->users()->users().size(), 2);
}

void tst_KUserKinds::metaTypeNames()
{
    for (const char *name : {"KUserStar", "KUserAcceptedStar"}) {
        // The lookup is by text at run time, so it succeeds only for a name that has been
        // registered with the meta-type system.
        const QMetaType type = QMetaType::fromName(name);
        QVERIFY2(type.isValid(), name);
    }
    // The registered name must be an alias of the pointer type itself; a separate type under that
    // name would pass the loop above but fail here.
    QCOMPARE(QMetaType::fromName("KUserAcceptedStar"), QMetaType::fromType<KUserAccepted *>());
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(tst_KUserKinds)
#include "tst_kuserkinds.moc"
