// A load generator for the server benchmarks, one of several processes, so that the load
// is not the bottleneck. It reads commands from its input, one a line:
//   PORT COUNT CONCURRENCY REQUEST-IN-BASE64
// sends the request COUNT times from CONCURRENCY connections at once (each starting again
// when its answer ends) and answers "done" once every answer arrived.
#include "bench_support.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QList<QByteArray> f = QByteArray::fromStdString(line).split(' ');
        if (f.size() != 4)
            return 1;
        BenchSupport::load(quint16(f.at(0).toUInt()), QByteArray::fromBase64(f.at(3)), f.at(2).toInt(),
                           f.at(1).toInt());
        std::printf("done\n");
        std::fflush(stdout);
    }
    return 0;
}
