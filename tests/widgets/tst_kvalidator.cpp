/*
 * Runs the validators inside real line edits and compares what comes through: the text, the number
 * of beeps and the number of invalid signals. The data-driven tests name a kind of field,
 * makeField() builds it, and the test then types into it or calls the validator directly. The
 * users and groups come from one fixture, made in initTestCase() and shared by the later tests,
 * which do not change it. Beeps go to a counter that runs on from row to row, so a test that
 * compares it sets it to zero first.
 */
#include "network/knetwork.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "usersfixture.h"
#include "widgets/kintvalidator.h"
#include "widgets/kobjectvalidator.h"
#include "widgets/kvalidator.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Raised by the beep function that initTestCase() installs. Nothing lowers it between rows, so
// zero it just before the input to be measured.
int sBeeps = 0;

const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name></me>");
// Group 3 is the one being edited, group 4 the one whose name it may clash with. A change to
// either name must be carried into the rows of states_data() and keystrokes_data().
const QString kGroups = QStringLiteral("<group><id>0</id><name/></group>"
                                       "<group><id>3</id><name>Family</name></group>"
                                       "<group><id>4</id><name>Work</name></group>");

// A line edit as the program's editors make it: the validator is the field's child.
struct TField
{
    // Declared first so that it is destroyed last: the spy goes before the validator it watches,
    // which the edit deletes as its child.
    QLineEdit edit;
    // Borrowed; the edit owns it through the QObject parent given in makeField().
    QValidator *validator = nullptr;
    std::unique_ptr<QSignalSpy> invalid;
};
} // namespace

// The validators: refused keystrokes beep and signal once each, the names' own checks
// turn an acceptable text into an intermediate one, and the balloon messages.
class tst_KValidator : public QObject
{
    Q_OBJECT

    std::unique_ptr<UsersFixture> mUsers;

    // Looks the user up through the fixture, so it can be called only between initTestCase() and
    // cleanupTestCase().
    KUser *user(int id) const { return mUsers->network()->users()->userById(id); }
    KGroup *group(int id) const { return mUsers->network()->groups()->groupById(id); }

    // The spy is made inside each branch because it needs the concrete class: the number validator
    // has an invalid signal of its own, and a plain QValidator pointer would not give access to
    // either. A kind that matches no name falls through to the plain regular expression field, so
    // a misspelt kind in a data row does not fail by itself.
    void makeField(TField &field, const QString &kind)
    {
        if (kind == QLatin1String("user")) {
            auto *v = new KObjectValidator(user(9), &field.edit);
            field.invalid = std::make_unique<QSignalSpy>(v, &KValidator::invalid);
            field.validator = v;
        } else if (kind == QLatin1String("group")) {
            auto *v = new KObjectValidator(group(3), &field.edit);
            field.invalid = std::make_unique<QSignalSpy>(v, &KValidator::invalid);
            field.validator = v;
        } else if (kind == QLatin1String("int")) {
            auto *v = new KIntValidator(0, 65535, &field.edit);
            field.invalid = std::make_unique<QSignalSpy>(v, &KIntValidator::invalid);
            field.validator = v;
        } else {
            // Lower-case letters only, any number of them. With "ab" in the field, typing "cD"
            // adds the c and refuses the D.
            auto *v = new KValidator(QRegularExpression(QStringLiteral("[a-z]*")), &field.edit);
            field.invalid = std::make_unique<QSignalSpy>(v, &KValidator::invalid);
            field.validator = v;
        }
        // Setting a validator does not hand it over to the edit; the parent passed to its
        // constructor does that.
        field.edit.setValidator(field.validator);
    }

private slots:
    void initTestCase()
    {
        // Replaces the beep for the whole class of validators, not for one object, so it is set
        // once here and taken back in cleanupTestCase().
        KValidator::setBeep([] { ++sBeeps; });
        mUsers = std::make_unique<UsersFixture>(kMe, kGroups);
        KUserList *users = mUsers->network()->users();
        // User 8 is the other user, whose name "Dan" and surname "Danny" are taken. User 9 is the
        // one the fields edit.
        users->updateUser(mUsers->element(
            QStringLiteral("<accepteduser><id>8</id><name>Dan</name><surname>Danny</surname></accepteduser>")));
        users->updateUser(mUsers->element(
            QStringLiteral("<accepteduser><id>9</id><name>Eve</name><surname>Evie</surname></accepteduser>")));
        QVERIFY(user(9));
        // The rows expect different forbidden characters for users and groups, so the kinds are
        // made certain before any of them runs.
        QCOMPARE(user(9)->kind(), KObject::USER);
        QCOMPARE(group(3)->kind(), KObject::GROUP);
    }

    void cleanupTestCase()
    {
        KValidator::setBeep(nullptr);
        mUsers.reset();
    }

    // In each row the refused count is the number of typed characters missing from the result:
    // "Ev" plus "i#e" is five characters, one is refused, and "Evie" has four.
    void keystrokes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("refused");
        QTest::newRow("user plus allowed") << "user"
                                           << "Evie"
                                           << "+"
                                           << "Evie+" << 0;
        QTest::newRow("user hash") << "user"
                                   << "Evie"
                                   << "#"
                                   << "Evie" << 1;
        // The literal holds three characters, since the doubled backslash is one. Each is refused
        // by itself, hence three beeps and not one for the whole input.
        QTest::newRow("user slash amp backslash") << "user"
                                                  << "Evie"
                                                  << "/&\\"
                                                  << "Evie" << 3;
        // A refused character in the middle does not hold up the ones after it: the i and the e
        // still arrive.
        QTest::newRow("user mixed") << "user"
                                    << "Ev"
                                    << "i#e"
                                    << "Evie" << 1;
        // The same plus sign is accepted in a surname, as the first row shows.
        QTest::newRow("group plus refused") << "group"
                                            << "Family"
                                            << "+"
                                            << "Family" << 1;
        QTest::newRow("group hash and letters") << "group"
                                                << "Fam"
                                                << "#il"
                                                << "Famil" << 1;
        QTest::newRow("int letter") << "int"
                                    << "12"
                                    << "a"
                                    << "12" << 1;
        QTest::newRow("int digits") << "int"
                                    << "12"
                                    << "34"
                                    << "1234" << 0;
        QTest::newRow("plain reg exp") << "plain"
                                       << "ab"
                                       << "cD"
                                       << "abc" << 1;
    }

    void keystrokes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QFETCH(int, refused);
        TField field;
        makeField(field, kind);
        field.edit.setText(start);
        field.edit.show();
        field.edit.setFocus();
        // Typing goes in at the cursor; it is put at the end with nothing selected, or the first
        // key would replace the selection.
        field.edit.end(false);
        // Reset after the start text and the focus are set, so that only the typed keys count.
        sBeeps = 0;
        field.invalid->clear();
        QTest::keyClicks(&field.edit, typed);
        QCOMPARE(field.edit.text(), result);
        QCOMPARE(sBeeps, refused);
        QCOMPARE(field.invalid->count(), refused);
    }

    // The states of whole texts, as the editors see them before committing.
    void states_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty surname") << "user"
                                       << "" << int(QValidator::Acceptable) << "";
        QTest::newRow("own surname") << "user"
                                     << "Evie" << int(QValidator::Acceptable) << "";
        QTest::newRow("another's surname")
            << "user"
            << "Danny" << int(QValidator::Intermediate) << "This surname is already used for another user";
        // Clashes with user 8's login name "Dan", not with the surname, and the difference in case
        // does not help.
        QTest::newRow("another's login name")
            << "user"
            << "dan" << int(QValidator::Intermediate) << "This surname is already used for another user";
        // This message is not compared as written: trimming changes the text, so states() expects
        // an empty one.
        QTest::newRow("surname with a blank")
            << "user"
            << "Evie " << int(QValidator::Intermediate) << "This surname is already used for another user";
        QTest::newRow("empty group name") << "group"
                                          << "" << int(QValidator::Intermediate)
                                          << "The name should have between 1 and 32 chars.\nYou can't use #/+&\\.";
        QTest::newRow("own group name") << "group"
                                        << "Family" << int(QValidator::Acceptable) << "";
        QTest::newRow("another group's name") << "group"
                                              << "work" << int(QValidator::Intermediate) << "This name is already used";
        // One character over the limit of 32.
        QTest::newRow("long group name") << "group" << QString(33, QLatin1Char('x')) << int(QValidator::Intermediate)
                                         << "The name should have between 1 and 32 chars.\nYou can't use #/+&\\.";
        QTest::newRow("empty number") << "int"
                                      << "" << int(QValidator::Intermediate) << "";
    }

    void states()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, state);
        QFETCH(QString, message);
        TField field;
        makeField(field, kind);
        sBeeps = 0;
        // validate() takes its text and position by reference and may change them, so it gets
        // copies. The position is the end, as after typing.
        QString input = text;
        int position = int(input.size());
        QCOMPARE(int(field.validator->validate(input, position)), state);
        // No row holds a refused text, and an intermediate state must neither beep nor signal.
        QCOMPARE(sBeeps, 0);
        QCOMPARE(field.invalid->count(), 0);
        // The message is checked only where the validator is a KValidator; otherwise the row ends
        // with the state and the counts.
        if (auto *v = qobject_cast<KValidator *>(field.validator)) {
            field.edit.setText(text);
            // The message speaks of the trimmed name: a trailing blank alone is no news.
            QString expected = message;
            if (text.trimmed() != text)
                expected.clear();
            // The same state is passed in every row, so the differences in the message come from
            // the text in the edit.
            QCOMPARE(v->invalidText(QValidator::Acceptable), expected);
        }
    }

    void invalidMessages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("user") << "user"
                              << "The surname cannot contain these characters: #/&\\";
        // Lists the plus sign, which the user's message leaves out, in line with the keystroke
        // rows.
        QTest::newRow("group") << "group"
                               << "The name cannot contain these characters: #/+&\\";
        QTest::newRow("plain") << "plain"
                               << "";
    }

    void invalidMessages()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TField field;
        makeField(field, kind);
        auto *v = qobject_cast<KValidator *>(field.validator);
        QVERIFY(v);
        // The field is still empty here: this message depends on the kind of object, not on an
        // entered text.
        QCOMPARE(v->invalidText(QValidator::Invalid), message);
    }

    // Each validator lacks one of the two things a message needs: the first has a group but a
    // parent that is no line edit, the second a line edit but no object.
    void noMessageWithoutLineEditOrObject()
    {
        QObject notAnEdit;
        KObjectValidator strayParent(group(3), &notAnEdit);
        QCOMPARE(strayParent.invalidText(QValidator::Invalid), QString());
        QLineEdit edit;
        KObjectValidator noObject(nullptr, &edit);
        QCOMPARE(noObject.invalidText(QValidator::Invalid), QString());
        QString text = QStringLiteral("a+b");
        int position = 0;
        sBeeps = 0;
        // Without an object the check still works: the plus sign is refused, and a direct call
        // beeps just as a keystroke does.
        QCOMPARE(noObject.validate(text, position), QValidator::Invalid);
        QCOMPARE(sBeeps, 1);
    }
};

QTEST_MAIN(tst_KValidator)
#include "tst_kvalidator.moc"
