/*
 * Runs the dialog that gives one picture a key sequence. The constructor shows the picture and
 * looks up its present sequence in the shortcut table; whether that is empty decides later if the
 * picture is copied first or changed in place. Typing keeps the Ok button in step with the text,
 * and accepting checks the sequence against the table before storing it. A sequence already in use
 * leaves the dialog open for another try.
 */
#include "chat/ui/wchatshortcut.h"

#include "chat/kchatshortcuts.h"
#include "chat/ui/kchatservices.h"
#include "chat/knetworkchat.h"
#include "core/pngpicture.h"
#include "network/knetworkcache.h"
#include "widgets/werror.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>

WChatShortcut::WChatShortcut(const QString &picture, QWidget *parent)
    : WDialog(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent, DELETE_ON_CLOSE | MODAL)
    , mPictureLabel(new QLabel)
    , mSequenceEdit(new QLineEdit)
    , mPicture(picture)
{
    setTitle(tr("Shortcuts"));
    setSubTitle(tr("Type in the shortcut for this picture"));
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/chat.png")));

    // An animated picture moves, a still one stands.
    KNetworkCache *cache = KChatServices::cache();
    auto *movie = new QMovie(mPictureLabel);
    // The buffer belongs to the movie and the movie to the label, so the data lives as long as the
    // animation reads from it.
    auto *buffer = new QBuffer(movie);
    buffer->setData(cache ? cache->ressource(picture) : QByteArray());
    buffer->open(QIODevice::ReadOnly);
    movie->setDevice(buffer);
    mPictureLabel->setMovie(movie);
    mPictureLabel->setFrameShape(QFrame::StyledPanel);
    mPictureLabel->setAlignment(Qt::AlignCenter);
    mPictureLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    movie->start();

    KChatShortcuts *table = KChatServices::shortcuts();
    mCurrentSequence = table ? table->sequenceOfPicture(picture) : QString();

    auto *label = new QLabel(tr("&Key sequence :"));
    label->setBuddy(mSequenceEdit);
    mSequenceEdit->setMaxLength(MaxSequence);
    mSequenceEdit->setText(mCurrentSequence);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mPictureLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(mSequenceEdit);
    layout->addLayout(row);
    layout->addStretch();
    mSequenceEdit->setFocus();

    // textEdited reports typing but not setText(), so the constructor calls sequenceChanged()
    // itself once at its end.
    connect(mSequenceEdit, &QLineEdit::textEdited, this, &WChatShortcut::sequenceChanged);
    connect(buttonBox(), &QDialogButtonBox::accepted, this, &WChatShortcut::acceptShortcut);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &WChatShortcut::close);
    sequenceChanged();
}

WChatShortcut::~WChatShortcut() = default;

void WChatShortcut::sequenceChanged()
{
    if (QPushButton *ok = buttonBox()->button(QDialogButtonBox::Ok))
        ok->setEnabled(!mSequenceEdit->text().isEmpty());
}

void WChatShortcut::acceptShortcut()
{
    // Sequences from this dialog are compared and stored in lower case: typing ABC gives abc.
    const QString sequence = mSequenceEdit->text().toLower();
    // A default-button press must not slip through while Ok is disabled.
    if (sequence.isEmpty())
        return;
    // Has to come before the hasSequence() test, which would find the picture's own sequence and
    // refuse it.
    if (sequence == mCurrentSequence) {
        accept();
        return;
    }
    KChatShortcuts *table = KChatServices::shortcuts();
    if (!table) {
        accept();
        return;
    }
    if (table->hasSequence(sequence)) {
        WError::showError(tr("Invalid sequence"),
                          tr("This key sequence is already used. Please use another key sequence."), this,
                          mSequenceEdit, true);
        return;
    }
    if (mCurrentSequence.isEmpty()) {
        // Someone else's picture, or one of mine without a sequence: a copy of my own gets it.
        KNetworkCache *cache = KChatServices::cache();
        QSize size;
        // An empty name, as when there is no cache, means that no shortcut is added. The size is
        // filled in along with the copy and passed on to the table.
        const QString copy = cache ? cache->addRessource(cache->ressource(mPicture), &size) : QString();
        if (!copy.isEmpty())
            table->addShortcut(sequence, copy, size);
    } else {
        table->setShortcutSequence(mPicture, sequence);
    }
    accept();
}
