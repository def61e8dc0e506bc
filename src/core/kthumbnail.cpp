#include "core/kthumbnail.h"

KThumbnail::KThumbnail(int mode, QObject *parent)
    : QObject(parent)
    , mMode(mode)
{ }

KThumbnail::~KThumbnail()
{
    emit aboutToBeDeleted(this);
}

void KThumbnail::setImage(const QImage &image)
{
    mImage = image;
    emit stateChanged();
}
