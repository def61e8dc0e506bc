/*
 * Checks how users are painted and edited in the views, and how the contacts page filters them and
 * remembers the choice. The painting tests work on a small item model of their own, paint one cell
 * into a transparent image and count pixels by colour. The editor and page tests read the user
 * sets that init() registers as root objects of the signed-in network. Network, users and settings
 * outlive a test, so cleanup() takes the sets out and disconnects Bob again, and the filter tests
 * first clear the stored choices.
 */
#include "appnetwork.h"
#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "scriptedhttpserver.h"
#include "testprompts.h"
#include "users/kuseraccepted.h"
#include "users/kusermodel.h"
#include "users/kuserset.h"
#include "users/ui/kuserdelegate.h"
#include "users/ui/wusers.h"
#include "widgets/kviewdelegate.h"
#include "widgets/wtoolbar.h"
#include "widgets/wview.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

using AppNetwork::contact;
using AppNetwork::network;
using AppNetwork::parse;
using AppNetwork::user;

// Groups 5 and 6 are the ones the users below are put in; group 0, without a name, is the default
// group.
const QString kSignIn = QStringLiteral(
    "<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>alice</name><statustext>at home</statustext></me>"
    "<groups><group><id>0</id><type>CATEGORY</type><name></name></group>"
    "<group><id>5</id><type>CATEGORY</type><name>Friends</name></group>"
    "<group><id>6</id><type>CATEGORY</type><name>Work</name></group>"
    "</groups></answer>");

// Bob is in two groups, Carol in Friends only; Dave invites me, Erin is blocked, Fred is
// invited and has refused, Gina is invited.
const QStringList kUsers = {
    QStringLiteral("<accepteduser><id>2</id><name>bob</name><statustext>out &lt;b&gt;fishing</statustext>"
                   "<lastconnection>2026-12-10</lastconnection><version>3.1.0</version>"
                   "<group>5</group><group>6</group></accepteduser>"),
    QStringLiteral("<accepteduser><id>3</id><name>carol</name><surname>Aunt  C &amp; co</surname>"
                   "<comments>lent me &lt;i&gt;books</comments><lastconnection>2026-12-01</lastconnection>"
                   "<group>5</group></accepteduser>"),
    QStringLiteral("<invitemeuser><id>4</id><name>dave</name><message>hi there</message>"
                   "<lastconnection>2027-01-05</lastconnection></invitemeuser>"),
    QStringLiteral("<banneduser><id>7</id><name>erin</name></banneduser>"),
    QStringLiteral("<inviteduser><id>8</id><name>fred</name><message>join me</message><refused>1</refused>"
                   "</inviteduser>"),
    QStringLiteral("<inviteduser><id>9</id><name>gina</name><message>come</message><group>5</group></inviteduser>"),
    QStringLiteral("<invitemeuser><id>10</id><name>hank</name></invitemeuser>"),
    QStringLiteral("<banneduser><id>11</id><name>ivan</name></banneduser>"),
};

} // namespace

// The users in the windows: the delegate's rows and editor, the contacts page's filters,
// over a signed-in network with a scripted server.
class tst_WUsers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void delegatePaints_data();
    void delegatePaints();
    void delegateStatusLine_data();
    void delegateStatusLine();
    void delegateEditor();
    void contactsPageFilters();
    void contactsPageWithoutSet();
    void contactsPageFilterSettings_data();
    void contactsPageFilterSettings();

private:
    QModelIndex rowOf(const KUserModel &model, int userId, int column = 0) const;

    ScriptedHttpServer mServer;
    std::unique_ptr<TestPrompts> mPrompts;
    // The network tree's pseudo-sets: all users and blocked users.
    std::unique_ptr<KUserSet> mAll;
    std::unique_ptr<KUserSet> mBlocked;
};

void tst_WUsers::initTestCase()
{
    QVERIFY(AppNetwork::signIn(mServer, kSignIn));
    mPrompts = std::make_unique<TestPrompts>();
    mPrompts->onViewObject = [](QWidget *view) { return reinterpret_cast<QObject *>(view); };
    mPrompts->onShowCommandError = [](EServerCommandError, QObject *) {};
}

void tst_WUsers::init()
{
    // The sets below are filled by looking users up by id, so the users must have reached the
    // network first.
    for (const QString &xml : kUsers)
        network()->updateObjectFromXml(parse(xml));
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
    mAll = std::make_unique<KUserSet>(-1);
    mAll->setObjectName(QStringLiteral("All users"));
    // Seven users, me included; Hank and Ivan (10 and 11) stay out. Only Bob and Carol are
    // contacts, which leaves five others, and the row counts expected from the filters rest on
    // these numbers.
    for (int id : {2, 3, 4, 7, 8, 9, 1})
        mAll->addUser(user(id));
    // The network gets a plain pointer while mAll keeps the ownership, so the set has to be
    // removed from the network before it is destroyed.
    network()->addRootObject(mAll.get());
    mBlocked = std::make_unique<KUserSet>(-3);
    mBlocked->setDropEnabled(true);
    mBlocked->addUser(user(7));
    network()->addRootObject(mBlocked.get());
}

void tst_WUsers::cleanup()
{
    // Both sets leave the network before they are deleted; the other way round it would be left
    // with dangling pointers.
    network()->removeRootObject(mAll.get());
    network()->removeRootObject(mBlocked.get());
    mAll.reset();
    mBlocked.reset();
    // The page tests connect Bob, and the network keeps him afterwards, so his state is put back
    // for the next test.
    if (auto *bob = static_cast<KUserAccepted *>(user(2)))
        bob->setState(StateUnconnected, 0);
}

// Returns the cell of the user in the given column, or an invalid index when the model has no row
// for that id. Rows without a user are passed over.
QModelIndex tst_WUsers::rowOf(const KUserModel &model, int userId, int column) const
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, column);
        if (model.userAt(index) && model.userAt(index)->id() == userId)
            return index;
    }
    return QModelIndex();
}

namespace {

// Colours no style uses, so that what the delegate painted can be told apart.
const QColor kText(0, 200, 0);
const QColor kDisabledText(200, 0, 200);
// Any two of these four colours differ by at least 200 in one channel, while countNear() allows
// less than 60, so no pixel counts for two of them.
const QColor kAvatar(255, 0, 0);
const QColor kIcon(0, 0, 255);

// Builds the option a view would hand to the delegate. With top set it is a cell 112 wide with the
// picture above two lines of text, otherwise a row of 400 by 20 with the picture at the left. The
// rectangle starts at 0,0, as paintRow() needs.
QStyleOptionViewItem rowOption(const QSize &decoration, bool top, QStyle::State state)
{
    QStyleOptionViewItem option;
    option.decorationSize = decoration;
    option.decorationPosition = top ? QStyleOptionViewItem::Top : QStyleOptionViewItem::Left;
    option.state = state;
    QFont font = QApplication::font();
    // A fixed pixel size keeps the layout independent of the desktop's font size.
    font.setPixelSize(14);
    font.setBold(true);
    option.font = font;
    option.fontMetrics = QFontMetrics(font);
    // The cell the views' size hint gives.
    option.rect = top
        ? QRect(0, 0, 112,
                decoration.height() + KViewDelegate::iconTextGap(decoration) + 2 * option.fontMetrics.lineSpacing() + 4)
        : QRect(0, 0, 400, 20);
    // Active and inactive text share one colour, so only a switch to the disabled group shows up
    // in the image.
    option.palette.setColor(QPalette::Active, QPalette::Text, kText);
    option.palette.setColor(QPalette::Inactive, QPalette::Text, kText);
    option.palette.setColor(QPalette::Disabled, QPalette::Text, kDisabledText);
    // The group stays Active even for a row without State_Enabled, so the option does not select
    // the disabled colours by itself.
    option.palette.setCurrentColorGroup(QPalette::Active);
    return option;
}

// One row with the same data in both columns; the caller owns the model. The avatar is plain red
// and the icon plain blue, so each can be found in the image by its colour.
QStandardItemModel *userRows(bool dimmed, const QString &statusLine = QStringLiteral("gone fishing"))
{
    auto *model = new QStandardItemModel(1, 2);
    QPixmap avatar(81, 81);
    avatar.fill(kAvatar);
    QPixmap icon(32, 32);
    icon.fill(kIcon);
    for (int column = 0; column < 2; ++column) {
        const QModelIndex index = model->index(0, column);
        model->setData(index, QStringLiteral("WWWW"), Qt::DisplayRole);
        model->setData(index, QIcon(icon), Qt::DecorationRole);
        model->setData(index, avatar, PictureRole);
        // Set for every row, so a missing badge is the delegate's decision and not a lack of data.
        model->setData(index, true, BadgeRole);
        model->setData(index, dimmed, DimmedRole);
        model->setData(index, QStringLiteral("MMMM"), SubTextRole);
        model->setData(index, statusLine, StatusLineRole);
    }
    return model;
}

// Pixels near a colour, whatever their opacity.
int countNear(const QImage &image, const QColor &colour, const QRect &area = QRect())
{
    // A null area stands for the whole image.
    const QRect box = area.isNull() ? image.rect() : area;
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Faint pixels are left out, and each channel may be off by up to 59. For the red of
            // the avatar, (200, 0, 0) still counts and (190, 0, 0) does not; a grey never does,
            // since its channels are equal.
            if (c.alpha() > 40 && qAbs(c.red() - colour.red()) < 60 && qAbs(c.green() - colour.green()) < 60
                && qAbs(c.blue() - colour.blue()) < 60)
                ++n;
        }
    }
    return n;
}

// The image starts out transparent, so every pixel with some opacity was painted by the delegate.
// It has only the size of the rectangle, so a rectangle that does not start at 0,0 would be
// painted partly outside.
QImage paintRow(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    KUserDelegate delegate;
    delegate.paint(&painter, option, index);
    // The painter must let go of the image before the image is handed out.
    painter.end();
    return image;
}

} // namespace

void tst_WUsers::delegatePaints_data()
{
    QTest::addColumn<QSize>("decoration");
    QTest::addColumn<bool>("dimmed");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("avatar");       // the avatar in its colours
    QTest::addColumn<bool>("icon");         // the user's icon in its colours
    QTest::addColumn<QColor>("textColour"); // invalid: no text
    // A default QColor is invalid, which the test takes as "no text in either colour".
    const QColor none;
    QTest::newRow("connected, large icons") << QSize(81, 81) << false << true << false << true << true << kText;
    QTest::newRow("disconnected: disabled colours, avatar in colour")
        << QSize(81, 81) << true << true << false << true << true << kDisabledText;
    // Dimmed and enabled vary separately: a row that is not enabled loses the avatar's colour but
    // keeps the normal text colour, while a dimmed one does the reverse.
    QTest::newRow("busy: greyed avatar") << QSize(81, 81) << false << false << false << false << true << kText;
    QTest::newRow("small icons: no avatar, no badge")
        << QSize(32, 32) << false << true << false << false << true << kText;
    QTest::newRow("editing: no text") << QSize(81, 81) << false << true << true << true << true << none;
}

void tst_WUsers::delegatePaints()
{
    QFETCH(QSize, decoration);
    QFETCH(bool, dimmed);
    QFETCH(bool, enabled);
    QFETCH(bool, editing);
    QFETCH(bool, avatar);
    QFETCH(bool, icon);
    QFETCH(QColor, textColour);
    std::unique_ptr<QStandardItemModel> model(userRows(dimmed));
    QStyle::State state = enabled ? QStyle::State_Enabled : QStyle::State_None;
    if (editing)
        state |= QStyle::State_Editing;
    const QStyleOptionViewItem option = rowOption(decoration, true, state);
    const QImage image = paintRow(option, model->index(0, 0));
    // The gap expected between picture and text: 2 pixels for icons of 32, 8 for those of 81.
    const int gap = decoration.height() == 32 ? 2 : 8;
    // Splits the cell so that the two areas do not overlap. With icons of 81 the cell is 81 + 8 +
    // 4 pixels and two lines high, so the picture area takes rows 0 to 84 and the text area starts
    // at 8 + 81 + 2 = 91. With icons of 32 they meet at row 36.
    const QRect picture(0, 0, option.rect.width(), option.rect.height() - gap - 2 * option.fontMetrics.lineSpacing());
    const QRect text = option.rect.adjusted(0, gap + decoration.height() + 2, 0, 0);
    // The limit is far below the 81 x 81 = 6561 pixels of a full avatar, so a badge on top or
    // softened edges do not matter. Comparing with the expected flag checks presence and absence
    // in one line.
    QCOMPARE(countNear(image, kAvatar, picture) > 100, avatar);
    QCOMPARE(countNear(image, kIcon, picture) > 50, icon);
    if (!textColour.isValid()) {
        // While the name is being edited neither text colour may appear, or the old name would
        // show around the editor.
        QCOMPARE(countNear(image, kText, text) + countNear(image, kDisabledText, text), 0);
    } else {
        const QColor other = textColour == kText ? kDisabledText : kText;
        QVERIFY(countNear(image, textColour, text) > 20);
        QCOMPARE(countNear(image, other, text), 0);
    }
}

void tst_WUsers::delegateStatusLine_data()
{
    QTest::addColumn<bool>("tree");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("statusShown");
    QTest::newRow("details, room") << true << 400 << true;
    // Of 40 pixels the icon and its gap take 16 + 2, so 22 are left for the name and nothing for a
    // status line.
    QTest::newRow("details, name elided") << true << 40 << false;
    QTest::newRow("list mode") << false << 400 << false;
}

void tst_WUsers::delegateStatusLine()
{
    QFETCH(bool, tree);
    QFETCH(int, width);
    QFETCH(bool, statusShown);
    std::unique_ptr<QStandardItemModel> model(userRows(false));
    QStyleOptionViewItem option = rowOption(QSize(16, 16), false, QStyle::State_Enabled);
    option.rect.setWidth(width);
    // Tree views fill in the item's position in the row, and by default it is invalid. It is the
    // only difference between the first case and the list mode case, so the delegate must tell the
    // two by it.
    if (tree)
        option.viewItemPosition = QStyleOptionViewItem::Beginning;
    const QImage image = paintRow(option, model->index(0, 0));
    // The status line follows the name: something is painted well right of where it ends.
    int right = 0;
    // Finds the rightmost column in which anything was painted.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > 0)
                right = qMax(right, x);
        }
    }
    // The name starts after the icon of 16 and a gap of 2. The extra 20 pixels below keep a
    // slightly wider drawn name from passing for a status line.
    const int nameEnd = 16 + 2 + option.fontMetrics.horizontalAdvance(QStringLiteral("WWWW"));
    QCOMPARE(right > nameEnd + 20, statusShown);
}

void tst_WUsers::delegateEditor()
{
    KUserModel model;
    // The path selects the set with id -1, which init() has registered, so the model has a row for
    // Bob.
    model.setPath(QStringLiteral("users://-1"));
    KUserDelegate delegate;
    QWidget parent;
    // The parent widget would delete the editor too. Declared after it, the editor is destroyed
    // first and leaves its parent in time.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), rowOf(model, 2)));
    auto *edit = qobject_cast<QLineEdit *>(editor.get());
    QVERIFY(edit);
    QCOMPARE(edit->maxLength(), 32);
    QVERIFY(edit->validator());
    // As a child of the line edit the validator is deleted together with it.
    QCOMPARE(edit->validator()->parent(), edit);
    QString typed = QStringLiteral("a/b");
    int position = 3;
    QCOMPARE(edit->validator()->validate(typed, position), QValidator::Invalid);
    typed = QString();
    // Empty text may be unfinished but not invalid, or the user could not clear the field to type
    // a new name.
    QVERIFY(edit->validator()->validate(typed, position) != QValidator::Invalid);
}

void tst_WUsers::contactsPageFilters()
{
    QSettings *settings = network()->settings();
    // Stored choices survive from test to test, and the checks below expect both boxes ticked at
    // the start.
    settings->remove(QStringLiteral("WUsers"));
    // With Bob connected and Carol not, each of the two kinds of contact has exactly one user.
    static_cast<KUserAccepted *>(user(2))->setState(StateConnected, 0);
    WUsers page;
    QSignalSpy paths(&page, &WPageTab::pathRequested);
    page.setPath(QStringLiteral("users://-1"));
    QCOMPARE(page.shownId(), -1);
    QVERIFY(qobject_cast<KUserModel *>(page.view()->model()));
    QVERIFY(page.unconnectedEntry()->isChecked());
    QVERIFY(page.invitedEntry()->isChecked());
    // This is the filtered model the inner view shows, not the KUserModel checked above, so its
    // row count follows the boxes.
    QAbstractItemModel *rows = page.view()->view()->model();
    QCOMPARE(rows->rowCount(), mAll->count());
    // Hiding invited users leaves the contacts: me and every user who is no contact are "O".
    page.invitedEntry()->setChecked(false);
    QCOMPARE(settings->value(QStringLiteral("WUsers/Filter_-1")).toString(), QStringLiteral("C|U"));
    QCOMPARE(rows->rowCount(), 2); // Bob connected, Carol not
    // The rows shrink step by step: 7 with everything, 2 without "O", and 1 when "U" goes as well.
    page.unconnectedEntry()->setChecked(false);
    QCOMPARE(rows->rowCount(), 1);
    QCOMPARE(rows->index(0, 0).data(TypedObjectRole).value<KUser *>(), user(2));

    // Another set keeps its own choice; the first one's comes back with it.
    page.setPath(QStringLiteral("users://-1/5:Friends"));
    QVERIFY(page.unconnectedEntry()->isChecked());
    QVERIFY(page.invitedEntry()->isChecked());
    page.setPath(QStringLiteral("users://-1"));
    QVERIFY(!page.unconnectedEntry()->isChecked());
    QVERIFY(!page.invitedEntry()->isChecked());
    QCOMPARE(page.view()->view()->model()->rowCount(), 1);

    // The default group never stores a choice.
    page.setPath(QStringLiteral("users://-1/0"));
    QCOMPARE(page.shownId(), 0);
    page.invitedEntry()->setChecked(false);
    // Only the key of group 0 is checked: unticking a box there must not create it.
    QVERIFY(!settings->contains(QStringLiteral("WUsers/Filter_0")));

    // The model's navigation goes out through the page; the tool bar ends with the
    // selection's actions after the separator.
    page.setPath(QStringLiteral("users://-1/5:Friends"));
    page.view()->view()->selectionModel()->select(page.view()->view()->model()->index(0, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    page.view()->updateSelectionActions();
    const QList<QAction *> bar = page.toolBar()->actions();
    QCOMPARE(bar.first(), page.view()->displayAction());
    QVERIFY(bar.at(1)->isSeparator());
    // Display and the separator take the first two places, so the view's own actions must follow
    // from index 2 in their order.
    QCOMPARE(bar.mid(2), page.view()->actions());
    QCOMPARE(bar.at(2)->data().toInt(), int(ActionAddContactToCategory));
    QCOMPARE(bar.at(3)->data().toInt(), int(ActionViewUser));
    page.view()->execAction(ActionViewUser);
    // The spy has been listening since the page was made, so this also shows that none of the
    // setPath() calls above requested a path.
    QCOMPARE(paths.count(), 1);
}

void tst_WUsers::contactsPageWithoutSet()
{
    WUsers page;
    // A path to a single user, one to a set that is not registered, and one of another kind: the
    // page shows no set for any of them. The id is then 0, as for the default group, so only the
    // null model tells the two apart.
    for (const QString &path :
         {QStringLiteral("users://-1/5/2:bob"), QStringLiteral("users://-9"), QStringLiteral("folders://-1/5")}) {
        page.setPath(path);
        QCOMPARE(page.shownId(), 0);
        QVERIFY(!page.view()->model());
        QCOMPARE(page.toolBar()->actions().size(), 2); // Display and the separator
    }
}

void tst_WUsers::contactsPageFilterSettings_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("unconnected");
    QTest::addColumn<bool>("invited");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("saved");

    // Bob connected and Carol not are the contacts; the five others are "O".
    QTest::newRow("nothing stored") << QVariant() << true << true << 7 << "C|U|O";
    QTest::newRow("everything") << QVariant(QStringLiteral("C|U|O")) << true << true << 7 << "C|U|O";
    QTest::newRow("invited hidden") << QVariant(QStringLiteral("C|U")) << true << false << 2 << "C|U";
    QTest::newRow("unconnected hidden") << QVariant(QStringLiteral("C|O")) << false << true << 6 << "C|O";
    QTest::newRow("connected only") << QVariant(QStringLiteral("C")) << false << false << 1 << "C";
    // The order of the letters does not matter when reading; storing again puts them in the order
    // C, U, O.
    QTest::newRow("other order") << QVariant(QStringLiteral("O|U|C")) << true << true << 7 << "C|U|O";
    // Lower case letters tick neither box. As both were unticked before, nothing changes and the
    // stored text stays as it was, with only the connected contact shown.
    QTest::newRow("lower case, nothing changes") << QVariant(QStringLiteral("c|u|o")) << false << false << 1 << "c|u|o";
}

void tst_WUsers::contactsPageFilterSettings()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, unconnected);
    QFETCH(bool, invited);
    QFETCH(int, rows);
    QFETCH(QString, saved);
    QSettings *settings = network()->settings();
    settings->remove(QStringLiteral("WUsers"));
    // An invalid variant means that the key is not written at all, which differs from storing an
    // empty value.
    if (stored.isValid())
        settings->setValue(QStringLiteral("WUsers/Filter_-1"), stored);
    contact(2)->setState(StateConnected, 0);
    WUsers page;
    // Another set first, whose own choice must not leak into this one.
    settings->setValue(QStringLiteral("WUsers/Filter_5"), QStringLiteral("C"));
    // Friends stores only "C" and so leaves both boxes unticked, the state from which the next
    // path has to set them.
    page.setPath(QStringLiteral("users://-1/5:Friends"));
    QVERIFY(!page.unconnectedEntry()->isChecked());
    page.setPath(QStringLiteral("users://-1"));
    QCOMPARE(page.unconnectedEntry()->isChecked(), unconnected);
    QCOMPARE(page.invitedEntry()->isChecked(), invited);
    QCOMPARE(page.view()->view()->model()->rowCount(), rows);
    // A changed tick stores the choice shown, in its own form.
    QCOMPARE(settings->value(QStringLiteral("WUsers/Filter_-1")).toString(), saved);
    // Setting the boxes for the second set must not write its choice under the id of the set left
    // behind, nor under 0 while the page changes over.
    QCOMPARE(settings->value(QStringLiteral("WUsers/Filter_5")).toString(), QStringLiteral("C"));
    QVERIFY(!settings->contains(QStringLiteral("WUsers/Filter_0")));
}

int main(int argc, char **argv)
{
    // The application object comes first, because fonts, pixmaps and widgets in the tests need it.
    KMain app(argc, argv);
    tst_WUsers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wusers.moc"
