#pragma once
#include <QCoreApplication>
#include <QStandardPaths>
#include <QString>

namespace TestApp {
// Settings and data folders under the program's own names, in test mode, so the
// code under test finds its keys where it looks for them and never in a real home.
inline void useProgramSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvendal"));
    QCoreApplication::setApplicationName(QStringLiteral("TessaLoom"));
    QStandardPaths::setTestModeEnabled(true);
}
}
