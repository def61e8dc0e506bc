#include "platform/kmimeapps.h"
#include "platform/kplayerlauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kUrl = QStringLiteral("http://127.0.0.1:3728/playtraffic/7?t=abc");
const QString kType = QStringLiteral("video/mp4");

QString entry(const QString &name, const QString &exec, const QString &more = QString())
{
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n%3").arg(name, exec, more);
}
} // namespace

// The player of a stream on a desktop of the test's making: a fake XDG home and system
// folders with association lists and desktop entries, and a PATH holding scripts that
// stand for players. Nothing is started.
class tst_KPlayerLauncher : public QObject
{
    Q_OBJECT

    QTemporaryDir mRoot;
    QString path(const QString &relative) const { return mRoot.path() + u'/' + relative; }

    void write(const QString &relative, const QString &text)
    {
        QVERIFY(QDir().mkpath(QFileInfo(path(relative)).path()));
        QFile file(path(relative));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(text.toUtf8()) >= 0);
    }

    void install(const QString &program)
    {
        write(QStringLiteral("bin/") + program, QStringLiteral("#!/bin/sh\nexit 0\n"));
        QFile::setPermissions(path(QStringLiteral("bin/") + program),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private slots:
    void init()
    {
        QVERIFY(mRoot.isValid());
        QDir(mRoot.path()).removeRecursively();
        QVERIFY(QDir().mkpath(mRoot.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(path(QStringLiteral("etc-xdg"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS",
                QFile::encodeName(path(QStringLiteral("usr-local")) + u':' + path(QStringLiteral("usr"))));
        qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
        qputenv("PATH", QFile::encodeName(path(QStringLiteral("bin"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("bin"))));
    }

    void choosesThePlayer_data()
    {
        // files: "relative path|text"; programs on the PATH; the setting; then what starts:
        // its file name and arguments ("URL" for the address), or, when none, the name of
        // the desktop's application that is not there.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("missing");

        const QString fake = QStringLiteral("data/applications/fake.desktop|")
            + entry(QStringLiteral("Fake Player"), QStringLiteral("fakeplay --fullscreen %U"));
        const QString other = QStringLiteral("usr/applications/other.desktop|")
            + entry(QStringLiteral("Other"), QStringLiteral("otherplay %u"));
        const QString userDefault =
            QStringLiteral("config/mimeapps.list|[Default Applications]\nvideo/mp4=fake.desktop\n");
        const QStringList both{QStringLiteral("fakeplay"), QStringLiteral("otherplay"), QStringLiteral("mpv")};
        const QStringList url{QStringLiteral("URL")};

        QTest::newRow("the user's default, its Exec line filled")
            << QStringList{userDefault, fake} << both << QString() << "fakeplay" << QStringList{"--fullscreen", "URL"}
            << QString();
        QTest::newRow("the user's list over the system's")
            << QStringList{userDefault, fake, other,
                           "etc-xdg/mimeapps.list|[Default Applications]\nvideo/mp4=other.desktop\n"}
            << both << QString() << "fakeplay" << QStringList{"--fullscreen", "URL"} << QString();
        QTest::newRow("the system's list when the user has none")
            << QStringList{fake, other,
                           "usr/applications/mimeapps.list|[Default Applications]\nvideo/mp4=other.desktop"}
            << both << QString() << "otherplay" << url << QString();
        QTest::newRow("the current desktop's list before the plain one")
            << QStringList{userDefault, fake, other,
                           "config/gnome-mimeapps.list|[Default Applications]\nvideo/mp4=other.desktop\n"}
            << both << QString() << "otherplay" << url << QString();
        QTest::newRow("a default not installed gives way to the next named")
            << QStringList{"config/mimeapps.list|[Default Applications]\nvideo/mp4=gone.desktop;fake.desktop;\n", fake}
            << both << QString() << "fakeplay" << QStringList{"--fullscreen", "URL"} << QString();
        QTest::newRow("an entry of a subfolder by its id")
            << QStringList{"config/mimeapps.list|[Default Applications]\nvideo/mp4=kde-fake.desktop\n",
                           "usr/applications/kde/fake.desktop|" + entry("Kde Fake", "fakeplay %f")}
            << both << QString() << "fakeplay" << url << QString();
        QTest::newRow("the user's entry hides the system's of the same id")
            << QStringList{userDefault, "data/applications/fake.desktop|" + entry("Fake", "fakeplay %u", "Hidden=true"),
                           "usr/applications/fake.desktop|" + entry("Fake", "otherplay %u")}
            << both << QString() << "mpv" << url << QString();
        QTest::newRow("an added association when there is no default")
            << QStringList{"config/mimeapps.list|[Added Associations]\nvideo/mp4=fake.desktop;\n", fake, other} << both
            << QString() << "fakeplay" << QStringList{"--fullscreen", "URL"} << QString();
        QTest::newRow("an entry that lists the type")
            << QStringList{"usr/applications/zplay.desktop|"
                           + entry("Z", "otherplay %U", "MimeType=audio/mpeg;video/mp4;")}
            << both << QString() << "otherplay" << url << QString();
        QTest::newRow("an entry for other types only")
            << QStringList{"usr/applications/zplay.desktop|" + entry("Z", "otherplay %U", "MimeType=audio/mpeg;")}
            << both << QString() << "mpv" << url << QString();
        QTest::newRow("a removed association is passed over")
            << QStringList{"config/mimeapps.list|[Removed Associations]\nvideo/mp4=zplay.desktop\n",
                           "usr/applications/zplay.desktop|" + entry("Z", "otherplay %U", "MimeType=video/mp4;")}
            << both << QString() << "mpv" << url << QString();
        QTest::newRow("quoting and field codes")
            << QStringList{userDefault,
                           "data/applications/fake.desktop|"
                               + entry("Fake", R"("fake play" --title "a \\"b\\" c" --name=%c %i %k 100%% %u)")}
            << QStringList{"fake play"} << QString() << "fake play"
            << QStringList{"--title", "a \"b\" c", "--name=Fake", "100%", "URL"} << QString();
        QTest::newRow("without a code the address comes last")
            << QStringList{userDefault, "data/applications/fake.desktop|" + entry("Fake", "fakeplay --fullscreen")}
            << both << QString() << "fakeplay" << QStringList{"--fullscreen", "URL"} << QString();
        QTest::newRow("a terminal program is no player")
            << QStringList{userDefault,
                           "data/applications/fake.desktop|" + entry("Fake", "fakeplay %u", "Terminal=true")}
            << both << QString() << "mpv" << url << QString();
        QTest::newRow("TryExec names what must be there")
            << QStringList{userDefault,
                           "data/applications/fake.desktop|" + entry("Fake", "fakeplay %u", "TryExec=absent")}
            << both << QString() << "mpv" << url << QString();
        QTest::newRow("the desktop's player not installed: a known one")
            << QStringList{userDefault, fake} << QStringList{"totem", "vlc"} << QString() << "vlc" << url << QString();
        QTest::newRow("the desktop's player not installed, nor any other: said")
            << QStringList{userDefault, fake} << QStringList{} << QString() << QString() << QStringList{}
            << "Fake Player";
        QTest::newRow("nothing at all") << QStringList{} << QStringList{} << QString() << QString() << QStringList{}
                                        << QString();
        QTest::newRow("the program of the option before the desktop's")
            << QStringList{userDefault, fake} << both << "otherplay"
            << "otherplay" << url << QString();
        QTest::newRow("an option naming nothing there is passed over")
            << QStringList{userDefault, fake} << both << "absent"
            << "fakeplay" << QStringList{"--fullscreen", "URL"} << QString();
    }

    void choosesThePlayer()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, programs);
        QFETCH(QString, chosen);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, missing);
        for (const QString &file : files) {
            const qsizetype bar = file.indexOf(u'|');
            write(file.left(bar), file.mid(bar + 1));
        }
        for (const QString &name : programs)
            install(name);

        const KPlayerLauncher::TPlayer player = KPlayerLauncher::mediaPlayer(chosen, kType, kUrl);
        QCOMPARE(QFileInfo(player.program).fileName(), program);
        QCOMPARE(player.isValid(), !program.isEmpty());
        if (player.isValid())
            QVERIFY(QFileInfo(player.program).isAbsolute());
        QStringList expected;
        for (const QString &argument : arguments)
            expected << (argument == QLatin1String("URL") ? kUrl : argument);
        QCOMPARE(player.arguments, expected);
        QCOMPARE(player.missingDefault, missing);

        // Started as chosen, by the launcher of the test.
        QStringList started;
        KPlayerLauncher::setLauncher([&started](const QString &name, const QStringList &args) {
            started << name << args;
            return true;
        });
        QCOMPARE(KPlayerLauncher::launch(player), player.isValid());
        KPlayerLauncher::setLauncher(nullptr);
        if (player.isValid())
            QCOMPARE(started, QStringList{player.program} + expected);
        else
            QVERIFY(started.isEmpty());
    }

    void limits()
    {
        // A list file beyond the size read is not read.
        write(QStringLiteral("config/mimeapps.list"),
              QStringLiteral("[Default Applications]\nvideo/mp4=fake.desktop\n")
                  + QString(int(KMimeApps::MaxFileBytes), u'#'));
        write(QStringLiteral("data/applications/fake.desktop"), entry("Fake", "fakeplay %u"));
        install(QStringLiteral("fakeplay"));
        QVERIFY(!KMimeApps::defaultApplication(kType).isValid());
        // Ids that would leave the folders are no entries.
        QVERIFY(!KMimeApps::application(QStringLiteral("../fake.desktop")).isValid());
        QVERIFY(!KMimeApps::application(QStringLiteral("fake")).isValid());
        QVERIFY(KMimeApps::application(QStringLiteral("fake.desktop")).isValid());
    }
};

QTEST_GUILESS_MAIN(tst_KPlayerLauncher)
#include "tst_kplayerlauncher.moc"
