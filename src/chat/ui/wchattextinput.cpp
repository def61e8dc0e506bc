/*
 * Keeps the chat input's writing style in step between the bar's controls, the editor's current
 * format and the network's settings. A change in the font or size box goes to the base class's
 * updateStyleAndSetFocus, and the updateStyle override stores the style after the base class has
 * updated it. The opposite path is applyCharFormat, which sets the controls from a given format;
 * loadSettings uses it as the last step of the constructor. Sending passes through the Send
 * button, whose enabled state follows the document.
 */
#include "chat/ui/wchattextinput.h"

#include "chat/ui/wchattextedit.h"
#include "chat/ui/wsmileybutton.h"
#include "network/kcurrentnetwork.h"
#include "widgets/wcolorbutton.h"
#include "widgets/wtoolbar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Stored values are found by these exact strings: after a change to one, loadSettings no longer
// sees what users already have and falls back to its default.
const QString kFontKey = QStringLiteral("WChatTextInputQFont");
const QString kColorKey = QStringLiteral("WChatTextInputQColor");
const QString kSizeKey = QStringLiteral("WChatTextInputFontSize");
} // namespace

const QStringList &WChatTextInput::fontSizes()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList sizes{
        QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"),
        QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"),
        QStringLiteral("20"), QStringLiteral("22"), QStringLiteral("24"), QStringLiteral("26"),
        QStringLiteral("28"), QStringLiteral("36"), QStringLiteral("48"), QStringLiteral("72")};
    return sizes;
}

WChatTextInput::WChatTextInput(QWidget *parent)
    : WTextInput(false, parent)
    , mFontBox(new QFontComboBox)
    , mSizeBox(new QComboBox)
    , mWritingIndicator(new QLabel)
    , mSendButton(new QPushButton(tr("Send")))
{
    // Starts disabled because the editor is empty and updateAccept first runs when the text
    // changes.
    mSendButton->setEnabled(false);
    connect(mSendButton, &QPushButton::clicked, this, &WChatTextInput::accepted);

    mFontBox->setEditable(false);
    mFontBox->setToolTip(tr("Writing font"));
    mFontBox->setFocusPolicy(Qt::NoFocus);
    connect(mFontBox, &QFontComboBox::currentFontChanged, this, &WTextInput::updateStyleAndSetFocus);

    // Filled before the connection below: the first entry moves the current index from -1 to 0,
    // which would otherwise start a style update in the middle of construction.
    mSizeBox->addItems(fontSizes());
    mSizeBox->setFocusPolicy(Qt::NoFocus);
    connect(mSizeBox, &QComboBox::currentIndexChanged, this, &WTextInput::updateStyleAndSetFocus);

    mWritingIndicator->hide();
    // The line holds contacts' titles: text, never markup to parse.
    mWritingIndicator->setTextFormat(Qt::PlainText);
    mWritingIndicator->setMinimumWidth(180);
    mWritingIndicator->setAlignment(Qt::AlignBottom);

    WChatTextEdit *editor = edit();
    editor->setAcceptImages(true);
    editor->setSendOnReturn(true);
    editor->setContentsMargins(3, 0, 0, 3);
    // textChanged is both a slot without arguments and a signal with the text; qOverload<> picks
    // the slot, which then emits the signal.
    connect(editor, &QTextEdit::textChanged, this, qOverload<>(&WChatTextInput::textChanged));
    connect(editor, &QTextEdit::textChanged, this, &WChatTextInput::updateAccept);
    // A disabled button ignores the click: an empty input never sends.
    connect(editor, &WChatTextEdit::returnPressed, mSendButton, &QPushButton::click);

    auto *smiley = new WSmileyButton;
    smiley->setFocusPolicy(Qt::NoFocus);
    connect(smiley, &WSmileyButton::shortcutSelected, this, &WTextInput::insertShortcut);
    setSmileyButton(smiley);
    WToolBar *bar = toolBar();
    addToolAction(boldAction());
    addToolAction(italicAction());
    addToolAction(underlineAction());
    bar->addSpace();
    colorButton()->show();
    bar->addWidget(colorButton());
    bar->addSpace();
    bar->addWidget(mFontBox);
    bar->addSpace();
    bar->addWidget(mSizeBox);
    bar->addSpace();
    bar->addWidget(smiley);
    bar->addSpace();
    addToolAction(linkAction());

    auto *row = new QHBoxLayout;
    row->setContentsMargins(3, 3, 3, 3);
    row->addWidget(mWritingIndicator);
    row->addStretch();
    row->addWidget(mSendButton);
    // Adding the row to the base class's vertical layout also gives the label and the button their
    // parent widget.
    if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
        box->addLayout(row);

    loadSettings();
}

WChatTextInput::~WChatTextInput() = default;

void WChatTextInput::addToolAction(QAction *action)
{
    toolBar()->addAction(action);
}

// Reads the style from the controls, not from the text at the cursor. The size box overrides the
// size in the font box's font: "14" gives 14 points, while a text that is no positive number
// leaves that font's own size.
QTextCharFormat WChatTextInput::currentCharFormat() const
{
    QFont font = mFontBox->currentFont();
    bool ok = false;
    const int size = mSizeBox->currentText().toInt(&ok);
    if (ok && size > 0)
        font.setPointSize(size);
    font.setBold(boldAction()->isChecked());
    font.setItalic(italicAction()->isChecked());
    font.setUnderline(underlineAction()->isChecked());
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(QBrush(colorButton()->color()));
    return format;
}

void WChatTextInput::updateStyle()
{
    WTextInput::updateStyle();
    // While stored values are put in place the controls change one after another; a save between
    // two steps could write the new font with the old colour.
    if (!mLoading)
        saveSettings();
}

void WChatTextInput::updateAccept()
{
    // A single space or a picture already counts as content, so either one enables Send.
    mSendButton->setEnabled(!edit()->document()->isEmpty());
}

void WChatTextInput::textChanged()
{
    emit textChanged(edit()->toPlainText());
}

void WChatTextInput::applyCharFormat(const QTextCharFormat &format)
{
    // A link's format carries the link's own look, which must not become the style of the text
    // typed next.
    if (format.isAnchor())
        return;
    const QFont font = format.font();
    {
        // Unblocked, currentFontChanged would start a style update while the size, the three style
        // actions and the colour still hold the previous format.
        const QSignalBlocker blocker(mFontBox);
        mFontBox->setCurrentFont(font);
    }
    // A size the box does not offer leaves it unchanged: 13 gives -1, and so does a font set in
    // pixels, whose pointSize is -1.
    const int index = mSizeBox->findText(QString::number(font.pointSize()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        mSizeBox->setCurrentIndex(index);
    boldAction()->setChecked(font.bold());
    italicAction()->setChecked(font.italic());
    underlineAction()->setChecked(font.underline());
    colorButton()->setColor(format.foreground().color());
}

void WChatTextInput::setWritingIndicator(const QString &text, bool visible)
{
    mWritingIndicator->setText(text);
    mWritingIndicator->setVisible(visible);
    // The label's minimum width still holds: a hint of 90 pixels gives 180, a hint of 240 gives
    // 240.
    mWritingIndicator->resize(mWritingIndicator->sizeHint());
    mWritingIndicator->raise();
}

void WChatTextInput::setDraftHtml(const QString &html)
{
    WChatTextEdit *editor = edit();
    editor->setHtml(html);
    // setHtml leaves the cursor at the start; from the end, typing continues the draft.
    editor->moveCursor(QTextCursor::End);
}

void WChatTextInput::loadSettings()
{
    QSettings *settings = KCurrentNetwork::settings();
    // "Tahoma" is rarely installed here: the application's font stands in for it.
    QFont font = QApplication::font();
    QColor color = palette().color(QPalette::Text);
    int size = 12;
    if (settings) {
        const QString stored = settings->value(kFontKey).toString();
        if (!stored.isEmpty())
            font.fromString(stored);
        const QVariant storedColor = settings->value(kColorKey);
        if (storedColor.isValid() && storedColor.value<QColor>().isValid())
            color = storedColor.value<QColor>();
        size = settings->value(kSizeKey, 12).toInt();
    }
    // A stored value that is not a number reads as 0, which setPointSize would refuse.
    if (size <= 0)
        size = 12;
    // The size key wins over the size inside the stored font: a font saved with 10 points and a
    // size key of 14 give 14.
    font.setPointSize(size);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(QBrush(color));
    mLoading = true;
    applyCharFormat(format);
    edit()->setCurrentCharFormat(format);
    edit()->document()->setDefaultFont(font);
    mLoading = false;
}

void WChatTextInput::saveSettings()
{
    QSettings *settings = KCurrentNetwork::settings();
    if (!settings)
        return;
    const QTextCharFormat format = currentCharFormat();
    settings->setValue(kFontKey, format.font().toString());
    settings->setValue(kColorKey, format.foreground().color());
    settings->setValue(kSizeKey, format.font().pointSize());
}
