/*
 * Keeps a rich-text edit and its formatting controls in step in both directions. A control changed
 * by the user runs updateStyle, which writes the controls' format into the edit; a format change
 * in the edit runs updateControls, which sets the controls from it. Links and an empty document
 * are the exceptions, where the controls keep their state and are not overwritten from the edit.
 * The content methods pass straight through to the edit.
 */
#include "widgets/wtextinput.h"

#include "chat/ui/wchattextedit.h"
#include "core/pngpicture.h"
#include "widgets/wcolorbutton.h"
#include "widgets/wlinkedit.h"
#include "widgets/wtoolbar.h"

#include <QAction>
#include <QKeySequence>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString portable(const QKeySequence &sequence)
{
    return sequence.toString(QKeySequence::PortableText);
}
} // namespace

// The edit and the tool bar are created without a parent and are adopted when the layout at the
// end takes them. The actions belong to the input itself, so they exist whether or not the bar
// shows them.
WTextInput::WTextInput(bool withBar, QWidget *parent)
    : QFrame(parent)
    , mEdit(new WChatTextEdit(false, nullptr))
    , mToolBar(new WToolBar(Qt::ToolButtonIconOnly, nullptr))
    , mBoldAction(new QAction(this))
    , mItalicAction(new QAction(this))
    , mUnderlineAction(new QAction(this))
    , mLinkAction(new QAction(this))
    , mColorButton(new WColorButton(nullptr))
{
    setFrameStyle(QFrame::StyledPanel);

    connect(mColorButton, &WColorButton::colorChanged, this, &WTextInput::updateStyleAndSetFocus);
    // A click on the button must not take the focus from the edit, where the caret and the
    // selection are.
    mColorButton->setFocusPolicy(Qt::NoFocus);
    mColorButton->setFixedHeight(fontMetrics().height() + 10);

    const QKeySequence linkKey(QStringLiteral("Ctrl+L"));
    mLinkAction->setIcon(pngIcon(QStringLiteral(":/actions/addlink")));
    mLinkAction->setText(tr("Add link"));
    mLinkAction->setShortcut(linkKey);
    mLinkAction->setToolTip(tr("Add link (%1)").arg(portable(linkKey)));
    connect(mLinkAction, &QAction::triggered, this, &WTextInput::callCreateLink);

    const struct
    {
        QAction *action;
        const char *icon;
        QString text;
        QKeySequence::StandardKey key;
    } toggles[] = {
        {mBoldAction, ":/actions/bold.png", tr("Bold (%1)"), QKeySequence::Bold},
        {mItalicAction, ":/actions/italic.png", tr("Italic (%1)"), QKeySequence::Italic},
        {mUnderlineAction, ":/actions/underline.png", tr("Underline (%1)"), QKeySequence::Underline},
    };
    for (const auto &toggle : toggles) {
        const QKeySequence key(toggle.key);
        toggle.action->setIcon(pngIcon(QLatin1String(toggle.icon)));
        toggle.action->setCheckable(true);
        toggle.action->setShortcut(key);
        toggle.action->setText(toggle.text.arg(portable(key)));
        // Connected to triggered, which setChecked does not emit. With toggled, updateControls
        // would set off updateStyle while it is still halfway through setting the controls.
        connect(toggle.action, &QAction::triggered, this, &WTextInput::updateStyle);
    }

    mEdit->setAcceptImages(false);
    mEdit->setTabChangesFocus(true);
    mEdit->setSendOnReturn(false);
    connect(mEdit, &QTextEdit::currentCharFormatChanged, this, &WTextInput::updateControls);
    connect(mEdit, &QTextEdit::cursorPositionChanged, this, &WTextInput::updateLinkStyle);
    // Focus given to the input lands in the edit; the setFocus in updateStyleAndSetFocus relies on
    // this.
    setFocusProxy(mEdit);

    // addToolAction is virtual, but called from a constructor it runs this class's version, so an
    // override in a subclass does not take part in these calls.
    if (withBar) {
        addToolAction(mBoldAction);
        addToolAction(mItalicAction);
        addToolAction(mUnderlineAction);
        mToolBar->addWidget(mColorButton);
        addToolAction(mLinkAction);
    } else {
        // A subclass places the button; until then the input owns it.
        mColorButton->setParent(this);
        mColorButton->hide();
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mToolBar);
    layout->addWidget(mEdit);
}

WTextInput::~WTextInput() = default;

// An invalid size states no preference, in place of the hint that the layout would otherwise work
// out from the edit and the bar.
QSize WTextInput::sizeHint() const
{
    return QSize(-1, -1);
}

// The button takes its icon, checked state and tooltip from the action, so no further syncing is
// needed. Its height matches that of the colour button beside it.
void WTextInput::addToolAction(QAction *action)
{
    auto *button = new QToolButton;
    button->setDefaultAction(action);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(fontMetrics().height() + 10);
    mToolBar->addWidget(button);
}

// Family and size come from the widget's own font and not from the text at the caret, so pasted
// text in another font does not carry over into what is typed next.
QTextCharFormat WTextInput::currentCharFormat() const
{
    QTextCharFormat format;
    QFont f = font();
    f.setBold(mBoldAction->isChecked());
    f.setItalic(mItalicAction->isChecked());
    f.setUnderline(mUnderlineAction->isChecked());
    format.setFont(f);
    format.setForeground(QBrush(mColorButton->color()));
    return format;
}

void WTextInput::updateStyle()
{
    const QTextCharFormat format = currentCharFormat();
    const QTextCharFormat current = mEdit->currentCharFormat();
    // A merge would keep a link's address: text typed beside a link must not join it.
    if (current.isAnchor())
        mEdit->setCurrentCharFormat(format);
    else if (current != format)
        mEdit->mergeCurrentCharFormat(format);
    // Text without a font of its own is shown in the document's default font, so that has to
    // follow the controls as well. The comparison spares the document a new layout when nothing
    // changed.
    if (mEdit->document()->defaultFont() != format.font())
        mEdit->document()->setDefaultFont(format.font());
}

// A cursor reports the format of the character before it, so this applies inside a link and
// directly behind its end. A selection is left alone, as updateStyle would otherwise reformat the
// selected link text.
void WTextInput::updateLinkStyle()
{
    const QTextCursor cursor = mEdit->textCursor();
    if (!cursor.hasSelection() && cursor.charFormat().isAnchor())
        updateStyle();
}

void WTextInput::updateStyleAndSetFocus()
{
    updateStyle();
    setFocus();
}

void WTextInput::updateControls()
{
    // An empty document has no formatted text to read from, so the controls win: bold that was
    // switched on before clear() stays on for the next text.
    if (mEdit->document()->isEmpty()) {
        updateStyle();
        return;
    }
    const QTextCharFormat format = mEdit->currentCharFormat();
    // A link's own look, such as its colour, must not end up in the controls and from there in the
    // text that follows.
    if (format.isAnchor())
        return;
    const QFont f = format.font();
    mBoldAction->setChecked(f.bold());
    mItalicAction->setChecked(f.italic());
    mUnderlineAction->setChecked(f.underline());
    mColorButton->setColor(format.foreground().color());
}

void WTextInput::callCreateLink()
{
    QString address;
    const QTextCursor cursor = mEdit->textCursor();
    // The selected text is offered as the address. A complex selection, such as table cells, is no
    // single piece of text and leaves the address empty.
    if (cursor.hasSelection() && !cursor.hasComplexSelection())
        address = cursor.selectedText();
    WLinkEdit *dialog = WLinkEdit::open(address, this);
    connect(dialog, &WLinkEdit::linkAccepted, mEdit, &WChatTextEdit::insertLink);
}

void WTextInput::insertShortcut(const QString &name)
{
    mEdit->insertImage(name);
}

QString WTextInput::toHtml() const
{
    return mEdit->toHtml();
}

QString WTextInput::simplifiedHtml() const
{
    return mEdit->simplifiedHtml();
}

QString WTextInput::toPlainText() const
{
    return mEdit->toPlainText();
}

void WTextInput::setText(const QString &text)
{
    mEdit->setText(text);
}

void WTextInput::selectAll()
{
    mEdit->selectAll();
}

void WTextInput::clear()
{
    mEdit->clear();
}
