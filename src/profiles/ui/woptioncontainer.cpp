#include "profiles/ui/woptioncontainer.h"

#include "chat/ui/wchatoptions.h"
#include "core/ui/wgeneraloptions.h"
#include "network/kcurrentnetwork.h"
#include "network/ui/wnetworkoptions.h"
#include "transfers/ui/wtrafficoptions.h"

WOptionContainer::WOptionContainer(QWidget *parent)
    : WTabDialog(parent)
{
    createOptionPages();
    setCurrentPage(0);
    setTitle(tr("Options"));
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttonBox(), &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Last: the first page switch above sets no subtitle.
    connect(this, &WTabDialog::currentChanged, this, &WOptionContainer::onCurrentChanged);
}

void WOptionContainer::createOptionPages()
{
    const bool signedIn = KCurrentNetwork::isOpened();

    addOptionPage<WGeneralOptions>(true);
    addOptionPage<WNetworkOptions>(true);
    // Shown greyed while signed out: the page holds no transfer manager then and
    // applies nothing.
    addOptionPage<WTrafficOptions>(signedIn);
    addOptionPage<WChatOptions>(signedIn);
}

void WOptionContainer::addFrame(WOption *frame, QWidget *page, bool enabled)
{
    frame->setPage(page);
    // A disabled frame greys out its whole page, and its tab cannot be picked.
    frame->setEnabled(enabled);
    mFrames.append(frame);
    addPage(frame, frame->icon(), frame->title());
}

QSize WOptionContainer::sizeHint() const
{
    return QSize(500, 570);
}

int WOptionContainer::tabOfPage(int page)
{
    switch (page) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
    }
}

int WOptionContainer::setCurrentPage(int page)
{
    return setCurrentIndex(tabOfPage(page));
}

void WOptionContainer::onCurrentChanged(int index)
{
    if (index >= 0 && index < mFrames.size())
        setSubTitle(mFrames.at(index)->description());
}
