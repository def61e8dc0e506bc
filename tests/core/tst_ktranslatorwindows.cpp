#include "core/ktranslator.h"
#include "testapp.h"
#include "users/kuserset.h"
#include "widgets/webengineasan.h"
#include "widgets/wnews.h"

#include <QAbstractFileIconProvider>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <memory>

// What a user who chose French sees: the texts of windows, models and Qt's own dialogs
// come from the catalogues the program ships, none left in English.
class tst_KTranslatorWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void frenchTexts_data();
    void frenchTexts();

private:
    std::unique_ptr<KTranslator> mTranslator;
};

namespace {
// The text of a menu entry without its shortcut.
QString entryText(const QAction *action)
{
    return action->text().section(QLatin1Char('\t'), 0, 0);
}

QString menuEntry(QMenu *menu, int index)
{
    const QList<QAction *> entries = menu->actions();
    return index < entries.size() ? entryText(entries.at(index)) : QString();
}

// The text shown at a place of the program, built as the program builds it.
QString shownText(const QString &where)
{
    if (where.startsWith(QLatin1String("news "))) {
        WNews news;
        news.resize(400, 300);
        news.show();
        QAction *action = where.endsWith(QLatin1String("back")) ? news.backAction() : news.forwardAction();
        return action ? action->text() : QStringLiteral("(no action)");
    }
    if (where == QLatin1String("fixed set subtitle")) {
        KUserSet set(-2);
        return set.subTitle();
    }
    if (where.startsWith(QLatin1String("button box "))) {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
        const QDialogButtonBox::StandardButton which =
            where.endsWith(QLatin1String("cancel")) ? QDialogButtonBox::Cancel : QDialogButtonBox::Close;
        return box.button(which)->text();
    }
    if (where.startsWith(QLatin1String("message box "))) {
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        return box.button(where.endsWith(QLatin1String("yes")) ? QMessageBox::Yes : QMessageBox::No)->text();
    }
    if (where.startsWith(QLatin1String("line edit menu "))) {
        QLineEdit edit(QStringLiteral("text"));
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        // Undo, Redo, separator, Cut, Copy, Paste, Delete, separator, Select All.
        return menuEntry(menu.get(), where.endsWith(QLatin1String("undo")) ? 0 : menu->actions().size() - 1);
    }
    if (where == QLatin1String("file dialog folder type")) {
        // The type column of the file dialog, as its file system model fills it.
        return QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath()));
    }
    return QStringLiteral("(unknown place)");
}
} // namespace

void tst_KTranslatorWindows::initTestCase()
{
    // The catalogues the build puts beside the program, French chosen as in the options.
    QDir::setSearchPaths(QStringLiteral("languages"),
                         {QCoreApplication::applicationDirPath() + QStringLiteral("/languages")});
    QSettings().setValue(QStringLiteral("Kernel/Language"), QStringLiteral("fr"));
    // Pages that load from the website reach a closed loopback port, nothing further.
    QSettings().setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:9"));
    mTranslator = std::make_unique<KTranslator>(nullptr);
    QCOMPARE(mTranslator->languageCode(), QStringLiteral("FR"));
}

void tst_KTranslatorWindows::cleanupTestCase()
{
    mTranslator.reset();
    QSettings().remove(QStringLiteral("Kernel/Language"));
    QSettings().remove(QStringLiteral("Network/Website"));
}

void tst_KTranslatorWindows::frenchTexts_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("french");
    const auto row = [](const char *where, const char *french) {
        QTest::newRow(where) << QString::fromLatin1(where) << QString::fromUtf8(french);
    };
    // The engine names its Back and Forward in English whatever the language.
    row("news back", "Précédent");
    row("news forward", "Suivant");
    // A counted text the catalogue's extractor once missed.
    row("fixed set subtitle", "0 utilisateur");
    // Qt's own texts, from its catalogue loaded beside ours.
    row("button box cancel", "Annuler");
    row("button box close", "Fermer");
    row("message box yes", "&Oui");
    row("message box no", "&Non");
    row("line edit menu undo", "&Annuler");
    row("line edit menu select all", "Tout sélectionner");
    // One that Qt's catalogue of this version lacks, kept beside it.
    row("file dialog folder type", "Dossier");
}

void tst_KTranslatorWindows::frenchTexts()
{
    QFETCH(QString, where);
    QFETCH(QString, french);
    QCOMPARE(shownText(where), french);
}

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestApp::useProgramSettings();
    tst_KTranslatorWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ktranslatorwindows.moc"
