#pragma once
#include "transfers/toverwritefile.h"
#include "widgets/wdialog.h"

class QCheckBox;
class QLabel;

// Asks, for each planned download whose destination already exists, whether it is to be
// replaced, and gives back once the list reduced to what is to be downloaded. Nothing is
// deleted here: a download replaces its destination only when it completes.
class WOverwrite : public WDialog
{
    Q_OBJECT
public:
    // Looks for the first conflict at once; without one the list comes back on the next
    // turn of the event loop and the dialog never shows.
    static WOverwrite *create(const QList<TOverwriteFile> &files, QWidget *parent);

    QList<TOverwriteFile> files() const { return mFiles; }
    // The entry asked about, -1 before the first and after the last.
    int current() const { return mCurrent; }

signals:
    void overwriteAccepted(const QList<TOverwriteFile> &files);

public slots:
    void accept() override;
    void reject() override;
    void goToNextFile();
    void yesClicked();
    void noClicked();

private:
    WOverwrite(const QList<TOverwriteFile> &files, QWidget *parent);
    static bool destinationExists(const TOverwriteFile &file);
    void finish(bool accepted);

    // The longest one look for a conflict runs before the window's events.
    static constexpr int SliceMs = 20;

    QList<TOverwriteFile> mFiles;
    int mCurrent = -1;
    bool mAnswered = false;
    // Between two slices of the look for the next conflict: no answer is taken.
    bool mLooking = false;
    QLabel *mName = nullptr;
    QLabel *mUpperPicture = nullptr;
    QLabel *mUpperText = nullptr;
    QLabel *mLowerPicture = nullptr;
    QLabel *mLowerText = nullptr;
    QCheckBox *mApplyToNext = nullptr;
};
