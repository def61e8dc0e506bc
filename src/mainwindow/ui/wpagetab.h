#pragma once
#include <QVariant>
#include <QWidget>

// Base of the object page's pages (news, profile, users, folders, transfers, chat, blog).
// A page is told every path the object page shows while its tab is offered, also paths of
// other pages and other objects, and ignores those that do not concern it.
class WPageTab : public QWidget
{
    Q_OBJECT
public:
    explicit WPageTab(QWidget *parent = nullptr);
    ~WPageTab() override;

public slots:
    virtual void setPath(const QString &path, const QVariant &argument = QVariant()) = 0;

signals:
    // The page asks the main window to navigate.
    void pathRequested(const QString &path, const QVariant &argument = QVariant());

protected:
    // The layout of a page that is a tool bar above a view: edge to edge, without spacing,
    // the view taking the page's focus.
    void setToolBarAndView(QWidget *toolBar, QWidget *view);
};
