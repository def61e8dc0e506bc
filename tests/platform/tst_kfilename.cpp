#include "platform/kdiriterator.h"
#include "platform/kfilename.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

// File names by their bytes: every byte string reads as a name that gives the same bytes
// back, names read from different bytes differ, and a file listed under such a name opens.
class tst_KFileName : public QObject
{
    Q_OBJECT

private slots:
    void bytesComeBack_data();
    void bytesComeBack();
    void listedNamesOpenTheirOwnFile();
};

void tst_KFileName::bytesComeBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("ascii") << QByteArray("song.mp3") << true;
    QTest::newRow("two, three and four bytes") << QByteArray("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5") << true;
    QTest::newRow("latin-1 byte") << QByteArray("caf\xe9.txt") << false;
    QTest::newRow("bytes 0x80 and 0xff") << QByteArray("\x80x\xff") << false;
    QTest::newRow("sequence cut short") << QByteArray("a\xe2\x82") << false;
    QTest::newRow("lead without its bytes, then ascii") << QByteArray("\xf0zz") << false;
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("surrogate in UTF-8") << QByteArray("\xed\xa0\x80\xed\xb3\xbf") << false;
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    // U+1F080's second unit lies among the escapes' units: it stays half of its pair.
    QTest::newRow("pair ending like an escape") << QByteArray("\xf0\x9f\x82\x80") << true;
    QTest::newRow("escape after a four-byte sequence") << QByteArray("\xf0\x9f\x8e\xb5\xfe") << false;
}

void tst_KFileName::bytesComeBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    const QString name = KFileName::decode(bytes);
    QCOMPARE(KFileName::encode(name), bytes);
    QCOMPARE(KFileName::hasEscapes(name), !utf8);
    if (utf8)
        QCOMPARE(name, QString::fromUtf8(bytes));
    // One byte more or changed is another name.
    QVERIFY(KFileName::decode(bytes + '\xfe') != KFileName::decode(bytes + '\xff'));
}

void tst_KFileName::listedNamesOpenTheirOwnFile()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const QList<QByteArray> names{"a\xff", "a\xfe", "a\xef\xbf\xbd"};
    for (const QByteArray &name : names) {
        const int fd = ::open(QByteArray(root + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, name.constData(), size_t(name.size())), name.size());
        ::close(fd);
    }
    KDirIterator entries(dir.path());
    QStringList listed;
    while (entries.hasNext()) {
        const QString path = entries.next();
        // "." and ".." are not listed.
        QVERIFY(!entries.fileName().startsWith(u'.'));
        listed << entries.fileName();
        QFile file;
        QVERIFY(KFileName::openForReading(file, path));
        QCOMPARE(file.readAll(), KFileName::encode(entries.fileName()));
    }
    QCOMPARE(listed.size(), 3);
    listed.removeDuplicates();
    QCOMPARE(listed.size(), 3);
}

QTEST_GUILESS_MAIN(tst_KFileName)
#include "tst_kfilename.moc"
