#pragma once
#include "widgets/wdialog.h"

#include <QString>

class QLabel;
class QLineEdit;

// Asks for the key sequence of one picture: a picture of mine gets its sequence changed,
// one without a sequence (a contact's, for example) is copied into a picture of mine
// that gets the sequence.
class WChatShortcut : public WDialog
{
    Q_OBJECT
public:
    // The longest key sequence.
    static constexpr int MaxSequence = 7;

    WChatShortcut(const QString &picture, QWidget *parent = nullptr);
    ~WChatShortcut() override;

    QLineEdit *sequenceEdit() const { return mSequenceEdit; }
    QLabel *pictureLabel() const { return mPictureLabel; }
    QString picture() const { return mPicture; }

public slots:
    void sequenceChanged();
    void acceptShortcut();

private:
    QLabel *mPictureLabel;
    QLineEdit *mSequenceEdit;
    QString mCurrentSequence;
    QString mPicture;
};
