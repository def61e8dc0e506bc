#pragma once
#include <QImage>
#include <QObject>

// A thumbnail of a local file or of a contact's shared item. Items share one through
// the thumbnail manager and learn of its end through aboutToBeDeleted().
class KThumbnail : public QObject
{
    Q_OBJECT
public:
    explicit KThumbnail(int mode, QObject *parent = nullptr);
    ~KThumbnail() override;

    // Frame style with which items fit the picture.
    int mode() const { return mMode; }
    // Null until the thumbnail is created.
    QImage image() const { return mImage; }

signals:
    void stateChanged();
    void aboutToBeDeleted(KThumbnail *thumbnail);

protected:
    void setImage(const QImage &image);

private:
    int mMode;
    QImage mImage;
};
