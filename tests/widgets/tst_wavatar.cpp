#include "core/kobject.h"
#include "testimages.h"
#include "widgets/wavatar.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QtTest>

namespace {
// An object whose avatar bytes and pending download the test sets.
class TestObject : public KObject
{
public:
    TestObject()
        : KObject(KObject::USER, 7)
    { }
    QByteArray avatarData(bool *pending = nullptr) override
    {
        if (pending)
            *pending = downloading;
        return downloading ? QByteArray() : data;
    }
    void change(const QByteArray &bytes, bool stillDownloading = false)
    {
        data = bytes;
        downloading = stillDownloading;
        emit avatarDataChanged();
    }
    QByteArray data;
    bool downloading = false;
};

QByteArray png(const QColor &colour)
{
    return TestImages::png(colour, 30);
}
} // namespace

// The avatar of an object follows its avatar changes and, for another's object, takes
// nothing from the user.
class tst_WAvatar : public QObject
{
    Q_OBJECT
private slots:
    void followsTheObject()
    {
        TestObject object;
        object.data = png(Qt::red);
        WAvatar avatar(&object);
        QCOMPARE(avatar.size(), QSize(81, 81));
        QCOMPARE(avatar.frameStyle(), 3);
        QCOMPARE(avatar.movieData(), png(Qt::red));
        QVERIFY(avatar.isReadOnly());

        object.change(png(Qt::blue));
        QCOMPARE(avatar.movieData(), png(Qt::blue));
        // While a download runs the picture shown stays.
        object.change(QByteArray(), true);
        QCOMPARE(avatar.movieData(), png(Qt::blue));
        object.change(png(Qt::green));
        QCOMPARE(avatar.movieData(), png(Qt::green));
    }

    void pathThatNamesNothingKeepsThePicture()
    {
        TestObject object;
        object.data = png(Qt::red);
        WAvatar avatar(&object);
        avatar.setObjectUrl(QStringLiteral("profile://?/?/nobody"));
        QVERIFY(!avatar.object());
        QCOMPARE(avatar.movieData(), png(Qt::red));
        // Unhooked: the old object's changes no longer reach the picture.
        object.change(png(Qt::blue));
        QCOMPARE(avatar.movieData(), png(Qt::red));
    }

    void noMenuForAnotherUsersObject()
    {
        TestObject object;
        WAvatar avatar(&object);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), avatar.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&avatar, &event);
        QVERIFY(!QApplication::activePopupWidget());
        // Not mine: a dropped file is left alone.
        emit avatar.fileDropped(QStringLiteral("/nonexistent.png"));
        QVERIFY(avatar.isEnabled());
        QVERIFY(!avatar.putAvatarCommand()->isPending());
    }

    // My own object offers the one entry "Modify my avatar"; the label's paste is not offered.
    void menuForMyObject()
    {
        TestObject object;
        object.setMine(true);
        WAvatar avatar(&object);
        // The form for a given object stays read-only whoever owns it.
        QVERIFY(avatar.isReadOnly());
        QStringList entries;
        QTimer::singleShot(0, this, [&entries] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    entries << action->text();
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), avatar.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&avatar, &event);
        QCOMPARE(entries, QStringList{QStringLiteral("Modify my avatar")});
    }
};

QTEST_MAIN(tst_WAvatar)
#include "tst_wavatar.moc"
