#include "core/pngpicture.h"
#include "core/ui/kmain.h"
#include "testimages.h"

#include <QBuffer>
#include <QDataStream>
#include <QFontComboBox>
#include <QIcon>
#include <QImageWriter>
#include <QPainter>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

// Icons of ".png" files, ours and the toolkit's own, with the program's application object:
// read as PNG without the image-format plugins, yet the same icons as before.
class tst_KPngIconPlugin : public QObject
{
    Q_OBJECT

private slots:
    // First, while nothing in this process has read a picture through the plugins.
    void iconsMadeWithoutImagePlugins()
    {
        QVERIFY(!TestImages::imagePluginLoaded());
        // Widgets whose own icons come from the toolkit's PNG files, as they are made.
        QToolBar bar;
        QFontComboBox fonts;
        const QIcon arrow = bar.style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        QVERIFY(!arrow.isNull());
        QVERIFY(!arrow.pixmap(16, 16).isNull());

        const QIcon add(QStringLiteral(":/actions/add.png"));
        const QImage read = readPicture(QStringLiteral(":/actions/add.png"));
        QVERIFY(!read.isNull());
        QCOMPARE(add.availableSizes(), QList<QSize>{read.size()});
        QCOMPARE(add.pixmap(read.size()).toImage(), QPixmap::fromImage(read).toImage());
        QVERIFY(!add.pixmap(read.size(), QIcon::Disabled).isNull());
        QVERIFY(QIcon(QStringLiteral(":/actions/missing.png")).isNull());
        QVERIFY(!TestImages::imagePluginLoaded());
    }

    // An icon travels with a dragged item as any file icon does.
    void streamedAsAFileIcon()
    {
        const QIcon add(QStringLiteral(":/actions/add.png"));
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << add << QIcon(QStringLiteral(":/actions/missing.png")) << 7;
        }
        QDataStream in(bytes);
        QIcon back;
        QIcon missing;
        int after = 0;
        in >> back >> missing >> after;
        QCOMPARE(after, 7);
        QVERIFY(missing.isNull());
        QCOMPARE(back.availableSizes(), add.availableSizes());
        QCOMPARE(back.pixmap(16, 16).toImage(), add.pixmap(16, 16).toImage());
    }

    // A ".png" file that holds another format is read as any picture is.
    void otherContentStillRead()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QImage square(12, 12, QImage::Format_RGB32);
        square.fill(Qt::red);
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        QImageWriter writer(path, "bmp");
        QVERIFY(writer.write(square));
        const QIcon icon(path);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(12, 12).toImage().pixel(5, 5), QColor(Qt::red).rgb());
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_KPngIconPlugin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kpngiconplugin.moc"
