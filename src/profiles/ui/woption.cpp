#include "profiles/ui/woption.h"

#include <QVBoxLayout>

WOption::WOption(const QIcon &icon, const QString &title, QWidget *parent)
    : QWidget(parent)
    , mTitle(title)
    , mIcon(icon)
{
    mPage = new QWidget(this);
    mLayout = new QVBoxLayout(this);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->addWidget(mPage, 0, Qt::AlignLeft);
    // The page keeps its natural height at the top of the frame.
    mLayout->addStretch(1);
}

bool WOption::setPage(QWidget *page)
{
    if (!page || !layout())
        return false;
    mLayout->removeWidget(mPage);
    // Out of the layout but still a child: hidden, so it takes no place on screen.
    mPage->hide();
    mLayout->insertWidget(0, page, 0);
    mPage = page;
    return true;
}

bool WOption::setDescription(const QString &description)
{
    mDescription = description;
    return true;
}
