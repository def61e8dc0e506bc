#pragma once
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Records the addresses that would go to the desktop's browser or mail program, for a
// test that hands its schemes to it with QDesktopServices::setUrlHandler. Given schemes,
// it catches them itself for as long as it lives.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    UrlCatcher() = default;
    explicit UrlCatcher(const QStringList &schemes);
    ~UrlCatcher() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }

private:
    QStringList mSchemes;
};
