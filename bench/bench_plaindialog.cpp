// The reference for start-up and idle memory: a plain Qt dialog as a sign-in dialog looks
// (a label, two line edits, a check box, OK and Cancel), nothing of the client in it. It
// ends once it has painted, or (--idle) prints its memory 5 s after it showed, as
// bench_client --idle does: "idle <RSS KiB> <threads> 0 <PSS KiB of its process tree>";
// or (--stay) says "shown" once it has painted and lives on, to be measured from outside
// as the program is.
#include "bench_shown.h"
#include "processmemory.h"

#include <QApplication>
#include <QEvent>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QDialog dialog;
    auto *form = new QFormLayout(&dialog);
    form->addRow(new QLabel(QStringLiteral("Sign in to your account")));
    form->addRow(QStringLiteral("User name"), new QLineEdit);
    auto *password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password"), password);
    form->addRow(new QCheckBox(QStringLiteral("Remember my password")));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    if (app.arguments().value(1) == QLatin1String("--idle")) {
        QTimer::singleShot(5000, [] {
            const ProcessMemory::Figures f = ProcessMemory::ofThisTree();
            std::printf("idle %ld %ld 0 %ld %ld\n", f.rssKiB, f.threads, f.treePssKiB, f.treeOwnKiB);
            std::fflush(stdout);
            std::_Exit(f.rssKiB > 0 ? 0 : 1);
        });
    } else if (app.arguments().value(1) == QLatin1String("--stay")) {
        struct Teller : QObject
        {
            bool told = false;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && !told) {
                    told = true;
                    QMetaObject::invokeMethod(
                        this,
                        [] {
                            std::printf("shown\n");
                            std::fflush(stdout);
                        },
                        Qt::QueuedConnection);
                }
                return false;
            }
        };
        dialog.installEventFilter(new Teller);
    } else {
        endOnceShown(&dialog);
    }
    dialog.show();
    return app.exec();
}
