#pragma once
#include <QIcon>
#include <QString>
#include <QWidget>

class QVBoxLayout;

// The frame of one page of the options dialog: the page at the top, a stretch below it,
// and what the dialog shows of the page (tab title, tab icon, subtitle).
class WOption : public QWidget
{
    Q_OBJECT
public:
    WOption(const QIcon &icon, const QString &title, QWidget *parent);

    // Puts the page in place of the current one (which is taken out, not deleted).
    bool setPage(QWidget *page);
    bool setDescription(const QString &description);

    QString title() const { return mTitle; }
    QIcon icon() const { return mIcon; }
    QString description() const { return mDescription; }
    QWidget *page() const { return mPage; }

private:
    QString mTitle;
    QIcon mIcon;
    QString mDescription;
    QWidget *mPage = nullptr;
    QVBoxLayout *mLayout = nullptr;
};
