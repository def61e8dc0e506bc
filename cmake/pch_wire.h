// Precompiled Qt headers of the wire library: Core and Network only.
#pragma once
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QTcpSocket>
