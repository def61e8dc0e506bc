#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace BenchSupport {

// A folder of the build's programs.
QString binDir();
// An environment with a home, settings and data of its own, made once per run.
QProcessEnvironment isolatedEnvironment();
// The program's settings file in that environment.
QString isolatedSettingsFile();

// The stand-in server, started once with a few accounts ("alice"/"secret1" and her
// contact "bob"/"secret2"); gives its port, 0 when it did not start.
quint16 standInServer();
void stopServers();

// A form POST to a command as the client sends it.
QByteArray post(const QByteArray &command, const QByteArray &body);
// One request on its own connection, answered or failed within the time-out.
QByteArray exchange(quint16 port, const QByteArray &request, int timeoutMs = 10000);

// Runs the program once to its end in that environment: its wall time in milliseconds,
// or -1 when it failed.
double runProcess(const QProcessEnvironment &env, const QString &program, const QStringList &args);

// Runs the program to its end as often as the state asks and reports the median wall
// time in milliseconds as "median_ms"; false when it failed.
bool timeProcess(benchmark::State &state, const QString &program, const QStringList &args);

// Sends the request from this many connections at once, each starting again when its
// answer ends, until count answers arrived.
void load(quint16 port, const QByteArray &request, int concurrency, int count);

// The middle value (of the two middle ones, their mean); 0 for none. Inline, so that a
// benchmark of its own may take it without the rest of this file.
inline double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values.at(mid) : (values.at(mid - 1) + values.at(mid)) / 2;
}

} // namespace BenchSupport
