/*
 * Registers the pictures of the dialogs that describe shared items, plus a link editor and a rich
 * text field. The items come from one folder, built the first time a picture looks up a child and
 * then shared by the later ones. Building it runs a nested event loop for up to five seconds, so
 * events are handled while a maker is still at work.
 */
#include "kgallery.h"

#include "network/knetwork.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "shares/ui/wsharedcustomize.h"
#include "shares/ui/wshareditemedit.h"
#include "users/kuserme.h"
#include "widgets/wlinkedit.h"
#include "widgets/wtextinput.h"

#include <QDomDocument>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

namespace {

// Fixed and in UTC, so the dates shown depend neither on the day nor on the time zone of the
// machine.
const QDateTime kCustomizeWhen(QDate(2026, 7, 2), QTime(9, 15), Qt::UTC);

// A photo of a bay at dusk, standing for the picture the user dropped.
QImage bay()
{
    QImage picture(400, 300, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    // The last stop is at 0.6, which is y = 180 of 300. Below it the colour stays the same, and
    // the water drawn later covers that part.
    sky.setColorAt(0, QColor(250, 170, 110));
    sky.setColorAt(0.6, QColor(120, 110, 170));
    // A new QImage has undefined pixels, so this fill has to cover the whole picture before any
    // shape is drawn.
    painter.fillRect(picture.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 230, 150));
    painter.drawEllipse(QPointF(290, 150), 36, 36);
    painter.setBrush(QColor(50, 70, 120));
    // Drawn after the sun, which reaches down to 150 + 36 = 186, so the water hides its lowest 6
    // pixels.
    painter.drawRect(0, 180, 400, 120);
    painter.setBrush(QColor(40, 60, 50));
    painter.drawEllipse(QPointF(60, 200), 140, 60);
    return picture;
}

// My folder "Travels" with the directory "Iceland 2026" and three rated photos.
KSharedFolderMe *travels()
{
    static KSharedFolderMe *folder = nullptr;
    if (folder)
        return folder;
    KUserShare *root = galleryNetwork(true)->me()->share();
    QDomDocument doc;
    doc.setContent(QStringLiteral("<sharedfolder><name>Travels</name><source>/home/alice/Travels</source>"
                                  "<access>3</access><forallgroups>1</forallgroups></sharedfolder>"));
    folder = new KSharedFolderMe(doc.documentElement());
    QEventLoop loop;
    QObject::connect(folder, &KSharedFolderMe::readFinished, &loop, &QEventLoop::quit);
    // Ends the wait if readFinished does not come. With the loop as its context, a timer still
    // pending is dropped when the loop is destroyed.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // Done after the wait, so it has the last word over the reading.
    folder->setAvailable(true);
    root->addChild(folder);
    auto *iceland = new KSharedDirectory(QStringLiteral("/home/alice/Travels/Iceland 2026"),
                                         QStringLiteral("Iceland 2026"), kCustomizeWhen, kCustomizeWhen);
    folder->addChild(iceland);
    // The escaped tags reach the comment as literal text, showing how the dialog treats markup in
    // it.
    iceland->setCustomXml(QStringLiteral("<rating>4</rating><tags>iceland summer</tags>"
                                         "<comments>Two weeks around the island, &lt;b&gt;midnight sun&lt;/b&gt; "
                                         "included.</comments>"));
    const char *names[] = {"geyser.mp4", "glacier.mp4", "puffins.mp4"};
    for (int i = 0; i < 3; ++i) {
        // The sizes run 48000000, 48001000, 48002000 and the ratings below 2, 3, 4, while the tags
        // are the same for the three files.
        auto *file = new KSharedFile(QLatin1String(names[i]), 48000000 + i * 1000, kCustomizeWhen, kCustomizeWhen);
        folder->addChild(file);
        file->setCustomXml(QStringLiteral("<rating>%1</rating><tags>iceland video</tags>").arg(i + 2));
    }
    return folder;
}

// The name must match one given in travels() exactly, extension included.
KSharedItem *child(const QString &name)
{
    return travels()->childByName(name);
}

} // namespace

void addCustomizePictures(KGallery &gallery)
{
    gallery.add(
        QStringLiteral("customize_one"),
        [] {
            WSharedItemEdit *dialog = WSharedItemEdit::open({child(QStringLiteral("Iceland 2026"))}, nullptr);
            // The user dropped a photo on the picture.
            dialog->customize()->setThumbnail(bay());
            return dialog;
        },
        900);
    gallery.add(QStringLiteral("customize_several"), [] {
        return WSharedItemEdit::open({child(QStringLiteral("geyser.mp4")), child(QStringLiteral("glacier.mp4")),
                                      child(QStringLiteral("puffins.mp4"))},
                                     nullptr);
    });
    gallery.add(QStringLiteral("addlink"), [] {
        WLinkEdit *dialog = WLinkEdit::open(QStringLiteral("https://example.org/iceland"), nullptr);
        return dialog;
    });
    gallery.add(QStringLiteral("textinput"), [] {
        auto *input = new WTextInput(true);
        input->resize(360, 140);
        input->setText(QStringLiteral("A <b>bold</b> word, an <i>italic</i> one and "
                                      "<a href=\"https://example.org\">a link</a>."));
        return input;
    });
}
