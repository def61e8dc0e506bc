#include "kgallery.h"

#include "core/kactionlist.h"
#include "core/ktranslator.h"
#include "widgets/webengineasan.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTextStream>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("TessaLoom"));
    app.setQuitOnLastWindowClosed(false);
    // The catalogues stand beside the gallery as they do beside the program.
    QDir::setSearchPaths(QStringLiteral("languages"),
                         {QCoreApplication::applicationDirPath() + QStringLiteral("/languages")});
    KTranslator translator(&app); // expands the product-name placeholders of the texts
    // TL_GALLERY_LANGUAGE=fr draws every picture in French, as a user who chose it sees them;
    // English otherwise, whatever language the settings of the one running it name.
    const QString language = qEnvironmentVariable("TL_GALLERY_LANGUAGE");
    if (!translator.loadLanguage(language.isEmpty() ? QStringLiteral("en") : language) && !language.isEmpty()) {
        QTextStream(stderr) << "no catalogue for the language " << language << '\n';
        return 2;
    }
    // The program's actions, as the application object makes them: pages show the
    // selection's actions from this list whichever pictures are drawn.
    KActionList actions(&app);
    // Pages that load from the command server reach a closed loopback port: nothing leaves
    // the machine.
    QSettings().setValue(QStringLiteral("Network/CommandServer"), QStringLiteral("http://127.0.0.1:9"));

    KGallery gallery;
    addWidgetKitPictures(gallery);
    addKitLeavesPictures(gallery);
    addSignInPictures(gallery);
    addActionPictures(gallery);
    addCommandPictures(gallery);
    addAccountPictures(gallery);
    addOptionsPictures(gallery);
    addInvitationPictures(gallery);
    addGroupPictures(gallery);
    addAvatarPictures(gallery);
    addViewPictures(gallery);
    addPagePictures(gallery);
    addBrowserPictures(gallery);
    addMainWindowPictures(gallery);
    addNetworkPictures(gallery);
    addTrafficPictures(gallery);
    addTransferDialogPictures(gallery);
    addSharesPictures(gallery);
    addCustomizePictures(gallery);
    addFoldersPictures(gallery);
    addSharedFolderPictures(gallery);
    addProfilePictures(gallery);
    addBlogPictures(gallery);
    addWizardPictures(gallery);
    addThumbnailPictures(gallery);
    addChatPictures(gallery);
    addMediaPictures(gallery);

    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 3) {
        QTextStream(stderr)
            << "usage: [TL_GALLERY_LANGUAGE=<code>] tl_gallery <output folder> [parts of the names, comma-separated]"
               " | --list\n";
        return 2;
    }
    if (args.size() == 3)
        gallery.keepOnly(args.at(2));
    if (args.at(1) == QLatin1String("--list")) {
        QTextStream out(stdout);
        for (const QString &name : gallery.names())
            out << name << '\n';
        return 0;
    }
    return gallery.render(args.at(1)) == 0 ? 0 : 1;
}
