/*
 * Checks entriesEndingWith() against Qt's own name filtering. Each data row gives a suffix,
 * filters and a sort order; the test fills a temporary folder with near misses, lists it both ways
 * and expects the same names in the same order.
 */
#include "core/suffixentries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A folder's entries by the end of their names, as a "*.xml" name filter lists them.
class tst_SuffixEntries : public QObject
{
    Q_OBJECT
private slots:
    void asTheNameFilterLists_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QDir::Filters>("filters");
        QTest::addColumn<QDir::SortFlags>("sort");
        QTest::newRow("files by name") << ".xml" << QDir::Filters(QDir::Files) << QDir::SortFlags(QDir::Name);
        QTest::newRow("the folder's own order")
            << ".xml" << QDir::Filters(QDir::Files) << QDir::SortFlags(QDir::NoSort);
        // Without QDir::Hidden a name that starts with a dot is left out, so
        // ".g.downloading.state" is listed in this row because of the added flag.
        QTest::newRow("hidden files too")
            << ".downloading.state" << (QDir::Files | QDir::Hidden) << QDir::SortFlags(QDir::Name);
        QTest::newRow("folders alone") << ".xml" << QDir::Filters(QDir::Dirs | QDir::NoDotAndDotDot)
                                       << QDir::SortFlags(QDir::Name);
    }
    void asTheNameFilterLists()
    {
        QFETCH(QString, suffix);
        QFETCH(QDir::Filters, filters);
        QFETCH(QDir::SortFlags, sort);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QDir dir(temporary.path());
        // QDir matches name filters without regard to case unless told otherwise, so "*.xml" takes
        // "A.XML" and "d.Xml" but neither "c.xml.bak" nor "xml", which has no dot.
        for (const char *name : {"b.xml", "A.XML", "c.xml.bak", "xml", ".xml", "d.Xml", ".e.xml", "f.downloading.state",
                                 ".g.downloading.state", "h.state"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(dir.mkdir(QStringLiteral("folder.xml")));
        QVERIFY(dir.mkdir(QStringLiteral("other")));

        const QStringList filtered = dir.entryList({u'*' + suffix}, filters, sort);
        // Two empty lists would compare equal and prove nothing, so each row has to match
        // something.
        QVERIFY(!filtered.isEmpty());
        QCOMPARE(entriesEndingWith(dir, suffix, filters, sort), filtered);
    }
};

QTEST_GUILESS_MAIN(tst_SuffixEntries)
#include "tst_suffixentries.moc"
