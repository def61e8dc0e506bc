#pragma once
#include "mainwindow/ui/wpagetab.h"

// The page of a tab whose own page this version does not have yet: one grey line. It
// takes every path and changes nothing.
class WPageUnavailable : public WPageTab
{
    Q_OBJECT
public:
    explicit WPageUnavailable(QWidget *parent = nullptr);

    QString lastPath() const { return mLastPath; }
    QVariant lastArgument() const { return mLastArgument; }
    int pathCount() const { return mPathCount; }

public slots:
    void setPath(const QString &path, const QVariant &argument = QVariant()) override;

private:
    // What the object page last told the page, so tests see every path arrive.
    QString mLastPath;
    QVariant mLastArgument;
    int mPathCount = 0;
};
