// Built apart from the library's batches and shared header, as a plugin compiled into the
// program: the toolkit's plugin declaration then registers it with the program.
#include "core/pngpicture.h"

#include <QDataStream>
#include <QFile>
#include <QIconEngine>
#include <QIconEnginePlugin>
#include <QImageReader>

namespace {

// The icon of a ".png" file, the toolkit's own (a tool bar's arrow, a font list's marks)
// as ours: read as PNG when first drawn or asked about. The toolkit's own icon of a file
// first asks every image-format plugin whether it knows the file, which loads them all,
// with the libraries behind them, for a window that may stay in the tray. A file that is
// not PNG inside is read as any picture is.
class KPngFileIconEngine : public KDeferredIconEngine
{
public:
    void addFile(const QString &fileName, const QSize &, QIcon::Mode mode, QIcon::State state) override
    {
        if (mMade)
            addRead(fileName, mode, state);
        else
            mFiles.append({fileName, mode, state});
    }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        icon().addPixmap(pixmap, mode, state);
    }
    // Empty until a file is given: the toolkit then adds the file it made the icon for.
    bool isNull() override { return (!mMade && mFiles.isEmpty()) || icon().isNull(); }
    // Streamed (an item dragged with its icon) as the toolkit's own file icons are: the
    // same icon made of the pictures read, written without its key.
    QString key() const override { return QStringLiteral("QPixmapIconEngine"); }
    bool write(QDataStream &out) const override
    {
        QByteArray bytes;
        QDataStream made(&bytes, QIODevice::WriteOnly);
        made.setVersion(out.version());
        made << const_cast<KPngFileIconEngine *>(this)->icon();
        QDataStream read(bytes);
        read.setVersion(out.version());
        QString key;
        read >> key;
        if (key.isEmpty()) {
            out << int(0);
            return true;
        }
        const qint64 at = read.device()->pos();
        out.writeRawData(bytes.constData() + at, int(bytes.size() - at));
        return true;
    }
    QIconEngine *clone() const override { return new KPngFileIconEngine(*this); }

protected:
    QIcon &icon() override
    {
        if (!mMade) {
            mMade = true;
            const QList<TFile> files = std::exchange(mFiles, {});
            for (const TFile &file : files)
                addRead(file.name, file.mode, file.state);
        }
        return mIcon;
    }

private:
    struct TFile
    {
        QString name;
        QIcon::Mode mode;
        QIcon::State state;
    };

    void addRead(const QString &fileName, QIcon::Mode mode, QIcon::State state)
    {
        QImage image = readPicture(fileName);
        if (image.isNull() && QFile::exists(fileName))
            image = QImageReader(fileName).read();
        if (image.isNull())
            return;
        mIcon.addPixmap(QPixmap::fromImage(image), mode, state);
    }

    QList<TFile> mFiles;
    QIcon mIcon;
    bool mMade = false;
};

} // namespace

class KPngIconPlugin : public QIconEnginePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QIconEngineFactoryInterface_iid FILE "kpngiconplugin.json")
public:
    QIconEngine *create(const QString &) override { return new KPngFileIconEngine; }
};

#include "kpngiconplugin.moc"
