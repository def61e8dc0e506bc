/*
 * Writes a shell script into a temporary folder and puts that folder first on PATH, so processes
 * started afterwards find it as xdg-open. Script and test share only files there: the script
 * leaves one per call, calls() reads them back, and a held script polls for the one release()
 * creates.
 */
#include "fakeopener.h"

#include "spin.h"

#include <QDir>
#include <QFile>

namespace {
// Each call writes its arguments, one a line, into a file of its own, renamed into place
// when complete so a reader never sees half a call.
const char *const kScript = "#!/bin/sh\n"
                            "dir=$(dirname \"$0\")\n"
                            "n=$(ls \"$dir/calls\" | wc -l)\n"
                            "tmp=\"$dir/call.$$\"\n"
                            ": > \"$tmp\"\n"
                            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$tmp\"; done\n"
                            "mv \"$tmp\" \"$dir/calls/$(printf %06d \"$n\")-$$\"\n";
// Runs after the call is recorded, so a held call already counts for waitForCalls() while its
// process still runs.
const char *const kHold = "while [ ! -e \"$dir/release\" ]; do sleep 0.05; done\n";
}

FakeOpener::FakeOpener(int exitCode, bool held)
    : mOldPath(qgetenv("PATH"))
{
    QDir(mDir.path()).mkdir(QStringLiteral("calls"));
    QFile script(mDir.filePath(QStringLiteral("xdg-open")));
    if (script.open(QIODevice::WriteOnly)) {
        script.write(QByteArray(kScript) + (held ? kHold : "") + "exit " + QByteArray::number(exitCode) + '\n');
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", QFile::encodeName(mDir.path()) + ':' + mOldPath);
}

FakeOpener::~FakeOpener()
{
    qputenv("PATH", mOldPath);
}

void FakeOpener::release()
{
    QFile(mDir.filePath(QStringLiteral("release"))).open(QIODevice::WriteOnly);
}

QList<QStringList> FakeOpener::calls() const
{
    QList<QStringList> result;
    const QDir calls(mDir.filePath(QStringLiteral("calls")));
    // Names start with the number of calls recorded before, padded to six digits, so 000010 sorts
    // after 000009.
    for (const QString &name : calls.entryList(QDir::Files, QDir::Name)) {
        QFile file(calls.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList arguments = QString::fromUtf8(file.readAll()).split(u'\n');
        // Each argument ends in a newline, so two arguments split into three pieces, the last one
        // empty; a call without arguments leaves an empty list.
        arguments.removeLast();
        result.append(arguments);
    }
    return result;
}

bool FakeOpener::waitForCalls(int count) const
{
    return TestWait::spin([&] { return calls().size() >= count; }, TestWait::ceiling());
}
