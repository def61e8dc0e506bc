#pragma once
#include "profiles/ui/woption.h"
#include "widgets/wtabdialog.h"

#include <QList>

// The "Options" dialog: one tab per option page of the other subsystems, each in a
// WOption frame. A page offers optionTitle(), optionIcon(), optionDescription(),
// connectToContainer(container) and the slot apply(), which runs when the dialog is
// accepted. Pages are built at every opening; which are enabled is decided then.
class WOptionContainer : public WTabDialog
{
    Q_OBJECT
public:
    explicit WOptionContainer(QWidget *parent);

    QSize sizeHint() const override;

    // Page numbers: 0 network, 1 transfers, 2 chat, anything else general. Returns the
    // tab shown before; a disabled page is not shown.
    int setCurrentPage(int page);
    static int tabOfPage(int page);

    QList<WOption *> frames() const { return mFrames; }

    // Makes a page of class T in its own frame and tab, after the tabs already there.
    template <class T> T *addOptionPage(bool enabled);

public slots:
    void onCurrentChanged(int index);

private:
    void createOptionPages();
    void addFrame(WOption *frame, QWidget *page, bool enabled);

    QList<WOption *> mFrames;
};

template <class T> T *WOptionContainer::addOptionPage(bool enabled)
{
    auto *page = new T(this);
    page->connectToContainer(this);
    auto *frame = new WOption(page->optionIcon(), page->optionTitle(), this);
    frame->setDescription(page->optionDescription());
    addFrame(frame, page, enabled);
    return page;
}
