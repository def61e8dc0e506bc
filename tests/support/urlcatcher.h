#pragma once
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Records the addresses the program hands to the desktop's browser, mail program or file
// manager (KLinkOpener::opening) for as long as it lives. Given schemes, it records only
// those; without, every address.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher();
    explicit UrlCatcher(const QStringList &schemes);

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url);

private:
    QStringList mSchemes;
};
