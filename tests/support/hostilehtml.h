#pragma once
#include "fifoprobe.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QtTest>

// Rich text that names a local file in every way the toolkit's HTML reader would fetch
// one: background attributes, background pictures in styles, style sheets linked or
// imported, pictures, by path, by file address and by a name relative to the working
// folder. Each shows the word "seen".
namespace HostileHtml {

inline void addRows()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("table background") << "<table background=\"%PATH%\"><tr><td>seen</td></tr></table>";
    QTest::newRow("td background") << "<table><tr><td background=\"%PATH%\">seen</td></tr></table>";
    QTest::newRow("th background, file address") << "<table><tr><th background=\"%URL%\">seen</th></tr></table>";
    QTest::newRow("body background") << "<html><body background=\"%PATH%\"><p>seen</p></body></html>";
    QTest::newRow("body background, file address") << "<body background=\"%URL%\">seen</body>";
    QTest::newRow("style background-image, path") << "<p style=\"background-image:url(%PATH%)\">seen</p>";
    QTest::newRow("style background-image, file address")
        << "<span style=\"background-image: url('%URL%')\">seen</span>";
    QTest::newRow("style background shorthand")
        << "<table><tr><td style=\"color:red; background: url(%PATH%)\">seen</td></tr></table>";
    QTest::newRow("linked style sheet")
        << "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%PATH%\"></head><body>seen</body></html>";
    QTest::newRow("linked style sheet, file address, in the body") << "<link rel=stylesheet href=\"%URL%\">seen";
    QTest::newRow("imported style sheet") << "<style>@import url(%PATH%);</style>seen";
    QTest::newRow("imported style sheet, file address")
        << "<style type=\"text/css\">@import \"%URL%\";</style><p>seen</p>";
    QTest::newRow("style rule with a background picture")
        << "<style>p { background-image: url(%PATH%) }</style><p>seen</p>";
    QTest::newRow("relative background") << "<table background=\"../../%NAME%\"><tr><td>seen</td></tr></table>";
    QTest::newRow("relative picture") << "<img src=\"../../%NAME%\">seen";
    QTest::newRow("relative style sheet") << "<link rel=\"stylesheet\" href=\"../../%NAME%\">seen";
    QTest::newRow("picture by path") << "<img src=\"%PATH%\">seen";
    QTest::newRow("picture by file address") << "<img src=\"%URL%\" width=\"16\" height=\"16\">seen";
    QTest::newRow("picture, colon spelled as a reference") << "<img src=\"file&#58;//%PATH%\">seen";
    QTest::newRow("picture in shortcut markup")
        << "<tessaloom_seq>:p:</tessaloom_seq><tessaloom_img><img src=\"%PATH%\"></tessaloom_img>seen";
}

// The row's text naming the probe's pipe. Relative names count from the working
// folder, which the caller moves two levels below the pipe (relativeFolder).
inline QString fill(const QString &html, const FifoProbe &probe)
{
    return QString(html)
        .replace(QLatin1String("%PATH%"), probe.path())
        .replace(QLatin1String("%URL%"), probe.fileUrl())
        .replace(QLatin1String("%NAME%"), QFileInfo(probe.path()).fileName());
}

inline QString relativeFolder(const FifoProbe &probe)
{
    const QString folder = QDir(probe.folder()).filePath(QStringLiteral("a/b"));
    QDir().mkpath(folder);
    return folder;
}

// Nothing of the hostile forms is left in a cleaned text.
inline QStringList leftovers(const QString &cleaned, const FifoProbe &probe)
{
    QStringList found;
    const QString lower = cleaned.toLower();
    for (const QString &word : {QFileInfo(probe.path()).fileName(), QStringLiteral("background"),
                                QStringLiteral("url("), QStringLiteral("@import"), QStringLiteral("<link"),
                                QStringLiteral("<style"), QStringLiteral("file:"), QStringLiteral("<table")}) {
        if (lower.contains(word))
            found << word;
    }
    return found;
}

// Moves the working folder for the life of the object.
class WorkingFolder
{
public:
    explicit WorkingFolder(const QString &folder)
        : mWas(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~WorkingFolder() { QDir::setCurrent(mWas); }

private:
    QString mWas;
};

} // namespace HostileHtml
