#pragma once
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in for the desktop's handler: an "xdg-open" program first on PATH for as long
// as it lives, a real process that records its arguments and ends with the code given
// (1: a handler that fails, as a browser refusing to start does). Tests that run through
// isolate.sh already find one that records nothing and ends with 0.
class FakeOpener
{
public:
    // Held, each call waits for release() before it ends (a handler still running).
    explicit FakeOpener(int exitCode = 0, bool held = false);
    ~FakeOpener();

    // The arguments of each call so far, in order.
    QList<QStringList> calls() const;
    void release();
    // Waits until count calls have ended (a deadline that only catches a hang).
    bool waitForCalls(int count) const;

private:
    QTemporaryDir mDir;
    QByteArray mOldPath;
};
