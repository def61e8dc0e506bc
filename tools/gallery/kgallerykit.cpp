/*
 * Registers the pictures of the small widgets and painting functions that larger windows are built
 * from. Plain functions build each panel, and the states a still picture cannot reach alone, such
 * as a hovering mouse or the keyboard focus, are put on afterwards by a second function that gets
 * the finished widget. The two steps are tied together by object names: a child called "hovered"
 * or "focus" is looked up by that name, so renaming it on one side silently loses the effect or
 * breaks the lookup.
 */
#include "kgallery.h"

#include "widgets/itempainting.h"
#include "widgets/wabstractbutton.h"
#include "widgets/wgroupbox.h"
#include "widgets/wlabel.h"
#include "widgets/wlineedit.h"
#include "widgets/wlineeditbutton.h"
#include "widgets/wrating.h"
#include "widgets/wtabdialog.h"
#include "widgets/wtabs.h"
#include "widgets/wtabsbar.h"
#include "widgets/wtoolbar.h"
#include "widgets/wwarning.h"
#include "widgets/wwizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <QWizardPage>

namespace {
// Goes through a pixmap, so the icon holds the 16 pixel picture alone and is not drawn larger
// where a widget would ask for more.
QIcon smallIcon(QStyle::StandardPixmap which)
{
    return QIcon(QApplication::style()->standardIcon(which).pixmap(16));
}

// The form gives the box something to enclose; the title and the visibility value are what the
// pictures vary.
WGroupBox *groupBox(const QString &title, qint32 visibility, QWidget *parent)
{
    auto *box = new WGroupBox(title, parent);
    box->setVisibility(visibility);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("Name:"), new QLineEdit(QStringLiteral("Alice"), box));
    return box;
}

QWidget *groupBoxes()
{
    auto *panel = new QWidget;
    panel->setAutoFillBackground(true);
    // A palette made from one colour derives its other shades from it, so frames and shadows on
    // the panel follow this grey.
    panel->setPalette(QColor(237, 237, 237));
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(groupBox(QStringLiteral("Plain section"), 0, panel));
    WGroupBox *pictured = groupBox(QStringLiteral("With a title picture"), 0, panel);
    pictured->setPixmap(smallIcon(QStyle::SP_DirIcon).pixmap(16));
    layout->addWidget(pictured);
    layout->addWidget(groupBox(QStringLiteral("Birthday"), 1, panel));
    layout->addWidget(groupBox(QStringLiteral("Email address"), 2, panel));
    layout->addWidget(groupBox(QStringLiteral("Country"), 3, panel));
    // Far wider than the 380 pixels set below, to show what the box does with a title that does
    // not fit.
    layout->addWidget(groupBox(QStringLiteral("A section whose title is much too long for its box"), 3, panel));
    // Read after the last box is added, because the size hint counts only what the layout already
    // holds.
    panel->resize(380, panel->sizeHint().height());
    return panel;
}

// The parent is the dialog, which owns the page even before addPage takes it.
QWidget *optionsPage(const QString &title, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    auto *box = new WGroupBox(title, page);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("Port:"), new QSpinBox(box));
    form->addRow(new QCheckBox(QStringLiteral("Connect when the computer starts"), box));
    layout->addWidget(box);
    // Takes up the spare height, so the box keeps its natural size at the top of the page.
    layout->addStretch();
    return page;
}

QWidget *tabDialog()
{
    auto *dialog = new WTabDialog;
    dialog->setTitle(QStringLiteral("Options"));
    dialog->setSubTitle(QStringLiteral("Change how the program works"));
    dialog->addPage(optionsPage(QStringLiteral("General"), dialog), smallIcon(QStyle::SP_ComputerIcon),
                    QStringLiteral("General"));
    dialog->addPage(optionsPage(QStringLiteral("Connection"), dialog), smallIcon(QStyle::SP_DriveNetIcon),
                    QStringLiteral("Connection"));
    QWidget *locked = optionsPage(QStringLiteral("Transfers"), dialog);
    // The page itself is disabled, before the dialog gets it, to show a tab that cannot be used.
    locked->setEnabled(false);
    dialog->addPage(locked, smallIcon(QStyle::SP_ArrowDown), QStringLiteral("Transfers (disabled)"));
    // Index 1 is the Connection page, so the current tab has a neighbour on each side.
    dialog->setCurrentIndex(1);
    dialog->resize(560, 340);
    return dialog;
}
// Every painting function on one sheet, each with a caption.
class KPaintingSheet : public QWidget
{
public:
    // The size is fixed by hand, as the sheet has no layout. A new row in paintEvent may need more
    // height here.
    KPaintingSheet()
    {
        setAutoFillBackground(true);
        setPalette(Qt::white);
        resize(620, 520);
    }

protected:
    // Draws the whole sheet on each call. The variable y is the top of the current row: the
    // lambdas hold it by reference, and each section moves it down when done, so sections can be
    // added or moved without recounting the others.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QColor(80, 80, 80));
        int y = 10;
        // Sets its own pen, since the sections leave a black one behind. It does not move y, so
        // what it describes can be drawn beside it.
        auto caption = [&](const QString &text) {
            painter.setPen(QColor(80, 80, 80));
            painter.drawText(QRect(10, y, 190, 22), Qt::AlignLeft | Qt::AlignVCenter, text);
        };
        // Draws one full row, background before text so that the text stays on top, and then steps
        // down 26: 22 for the row and 4 of gap. Five calls take y from 10 to 140.
        auto item = [&](const QString &text, QStyle::State state, bool glossy) {
            caption(text);
            QStyleOptionViewItem option;
            option.rect = QRect(200, y, 180, 22);
            option.state = state;
            if (glossy)
                paintGlossyItemBackground(&painter, option);
            else
                paintItemBackground(&painter, option, true);
            painter.setPen(Qt::black);
            painter.drawText(option.rect.adjusted(8, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("alice"));
            y += 26;
        };
        item(QStringLiteral("selected, focus"), QStyle::State_Selected | QStyle::State_HasFocus, false);
        item(QStringLiteral("selected, no focus"), QStyle::State_Selected, false);
        item(QStringLiteral("hovered"), QStyle::State_MouseOver, false);
        item(QStringLiteral("glossy selected, no focus"), QStyle::State_Selected, true);
        item(QStringLiteral("glossy hovered"), QStyle::State_MouseOver, true);

        caption(QStringLiteral("a row of three cells"));
        // The position tells the painter which end of a row a cell is, so that three cells can
        // look like one bar.
        const QStyleOptionViewItem::ViewItemPosition positions[3] = {
            QStyleOptionViewItem::Beginning, QStyleOptionViewItem::Middle, QStyleOptionViewItem::End};
        for (int i = 0; i < 3; ++i) {
            QStyleOptionViewItem option;
            // The step equals the width, 90, so the cells at 200, 290 and 380 touch and a seam
            // between them would show.
            option.rect = QRect(200 + 90 * i, y, 90, 22);
            option.state = QStyle::State_Selected | QStyle::State_HasFocus;
            option.viewItemPosition = positions[i];
            paintItemBackground(&painter, option, true);
            painter.setPen(Qt::black);
            painter.drawText(option.rect.adjusted(6, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("cell %1").arg(i + 1));
        }
        y += 26;
        caption(QStringLiteral("glossy row of three"));
        for (int i = 0; i < 3; ++i) {
            QStyleOptionViewItem option;
            option.rect = QRect(200 + 90 * i, y, 90, 22);
            option.state = QStyle::State_Selected;
            option.viewItemPosition = positions[i];
            // No text on these cells, which leaves the gloss in plain view.
            paintGlossyItemBackground(&painter, option);
        }
        y += 30;

        caption(QStringLiteral("drop highlight"));
        painter.setPen(Qt::black);
        // The text comes first here, unlike in the rows above, so the picture shows the highlight
        // laid over an item already drawn.
        painter.drawText(QRect(200, y, 180, 22), Qt::AlignCenter, QStringLiteral("Music"));
        QStyleOption drop;
        drop.rect = QRect(200, y, 180, 22);
        paintDropHighlight(&painter, drop);
        y += 30;

        caption(QStringLiteral("field frame, off and on"));
        QStyleOption field;
        field.rect = QRect(200, y, 130, 22);
        paintFieldFrame(&painter, field);
        field.rect = QRect(340, y, 130, 22);
        // The same option is used again with a new place and this state; the first frame was drawn
        // with the default state, where nothing is on.
        field.state = QStyle::State_On;
        paintFieldFrame(&painter, field);
        y += 30;

        const QColor colours[3] = {Qt::blue, Qt::red, Qt::green};
        const char *names[3] = {"blue", "red", "green"};
        // One row for each colour, with an empty, a partly filled and a full bar at x = 200, 330
        // and 460. The last ends at 580, inside the sheet's 620.
        for (int c = 0; c < 3; ++c) {
            caption(QStringLiteral("progress %1: 0, 0.4, 1").arg(QLatin1String(names[c])));
            const double fractions[3] = {0.0, 0.4, 1.0};
            for (int i = 0; i < 3; ++i)
                paintProgressBar(&painter, QRect(200 + 130 * i, y + 4, 120, 14), fractions[i], colours[c]);
            // A bar is 14 high and starts 4 below the row's top, which centres it on the 22 pixel
            // caption.
            y += 24;
        }
        y += 6;

        caption(QStringLiteral("frame styles 0, 1, 2"));
        // The pixels are undefined until the gradient has filled the whole picture.
        QImage picture(100, 70, QImage::Format_ARGB32);
        QLinearGradient sky(0, 0, 100, 70);
        sky.setColorAt(0, QColor(90, 160, 230));
        sky.setColorAt(1, QColor(250, 200, 80));
        {
            // This painter lives in a block of its own: it has to let go of the picture before
            // frameImage reads it.
            QPainter p(&picture);
            p.fillRect(picture.rect(), sky);
            p.setBrush(QColor(60, 140, 60));
            p.setPen(Qt::NoPen);
            // The centre lies at y = 80, below the 70 pixel picture. Only the top of the ellipse,
            // from y = 50 down, shows as a hill.
            p.drawEllipse(QPoint(50, 80), 60, 30);
        }
        int x = 200;
        for (int style = 0; style < 3; ++style) {
            const QImage framed = frameImage(picture, style, QSize(81, 81));
            painter.drawImage(x, y, framed);
            // Steps by the real width of the result, as a frame style may give another size than
            // the one asked for. With a width of 81 the pictures start at 200, 301 and 402.
            x += framed.width() + 20;
        }
    }
};

// One panel for several widgets, each in a state of its own. The hover is not set here:
// hoverMarked puts it on later.
QWidget *smallWidgets()
{
    auto *panel = new QWidget;
    panel->setAutoFillBackground(true);
    panel->setPalette(QColor(237, 237, 237));
    auto *layout = new QVBoxLayout(panel);

    auto *bar = new WToolBar(panel);
    bar->addAction(smallIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("New folder"));
    bar->addSpace();
    bar->addAction(smallIcon(QStyle::SP_BrowserReload), QStringLiteral("Refresh"));
    layout->addWidget(bar);

    auto *labels = new QFormLayout;
    auto *label = new WLabel(panel);
    label->setText(QStringLiteral("Holiday pictures"));
    labels->addRow(QStringLiteral("WLabel:"), label);
    auto *elided = new WLabel(panel);
    elided->setText(QStringLiteral("A folder name far too long for its place in the details pane"));
    // The width is held down so that the text cannot fit, whatever the layout has to give.
    elided->setFixedWidth(160);
    labels->addRow(QStringLiteral("elided:"), elided);
    auto *rating = new WRating(panel);
    rating->setRating(3);
    labels->addRow(QStringLiteral("rating 3:"), rating);
    auto *hovered = new WRating(panel);
    hovered->setRating(2);
    // The mark that hoverMarked looks for. The rating stays 2 while the mouse points at 4, so the
    // picture shows the two together.
    hovered->setObjectName(QStringLiteral("hovered"));
    labels->addRow(QStringLiteral("rating 2, mouse on 4:"), hovered);
    auto *readOnly = new WRating(panel);
    readOnly->setRating(5);
    readOnly->setReadOnly(true);
    labels->addRow(QStringLiteral("read-only 5:"), readOnly);
    layout->addLayout(labels);

    auto *warning = new WWarning(panel);
    warning->setText(QStringLiteral("Your contacts cannot reach you: the port is closed on your router."));
    layout->addWidget(warning);
    auto *markup = new WWarning(panel);
    // The tags are there to be seen: the text should come out with them and not in bold.
    markup->setText(QStringLiteral("<b>Markup</b> shows as typed"));
    layout->addWidget(markup);
    auto *clickable = new WWarning(panel);
    clickable->setText(QStringLiteral("Your email address is not confirmed yet. Click here to receive the "
                                      "confirmation message again."));
    // Set on this warning alone, so it can be compared with the two above it.
    clickable->setClickable(true);
    layout->addWidget(clickable);
    layout->addStretch();
    panel->resize(380, 380);
    return panel;
}

// The same field in its variants: filter or search, flat or framed, with a hint or with text. The
// row labels say what to look for in each.
QWidget *lineEdits()
{
    auto *panel = new QWidget;
    panel->setAutoFillBackground(true);
    panel->setPalette(QColor(237, 237, 237));
    auto *form = new QFormLayout(panel);
    auto *hint = new WLineEdit(WLineEdit::FILTER, panel);
    hint->setFlat(true);
    hint->setHintText(QStringLiteral("Search user"));
    form->addRow(QStringLiteral("flat filter, hint:"), hint);
    auto *text = new WLineEdit(WLineEdit::FILTER, panel);
    text->setFlat(true);
    text->setText(QStringLiteral("bob"));
    form->addRow(QStringLiteral("flat filter, text:"), text);
    auto *search = new WLineEdit(WLineEdit::SEARCH, panel);
    search->setFlat(true);
    search->setHintText(QStringLiteral("Search files"));
    form->addRow(QStringLiteral("flat search, hint:"), search);
    auto *searchText = new WLineEdit(WLineEdit::SEARCH, panel);
    searchText->setFlat(true);
    // Holds text because the clear button, hovered in this row, has something to clear.
    searchText->setText(QStringLiteral("holiday 2009"));
    searchText->setObjectName(QStringLiteral("hovered"));
    form->addRow(QStringLiteral("search, clear hovered:"), searchText);
    // No mode flag and no call to setFlat, so this is the field in its default look.
    auto *plain = new WLineEdit(0, panel);
    plain->setText(QStringLiteral("a framed field with its clear button"));
    form->addRow(QStringLiteral("plain:"), plain);
    auto *longHint = new WLineEdit(WLineEdit::FILTER, panel);
    longHint->setHintText(QStringLiteral("A hint much longer than the field can show"));
    longHint->setFixedWidth(150);
    form->addRow(QStringLiteral("elided hint:"), longHint);
    // Focus can be in one field only. This one takes it, so that the fields above are pictured
    // without it.
    auto *focus = new QLineEdit(panel);
    focus->setObjectName(QStringLiteral("focus"));
    form->addRow(QStringLiteral("(focus here)"), focus);
    panel->resize(420, panel->sizeHint().height());
    return panel;
}

// The page on show is Folders, index 3, and the mouse is later put on Chat, index 4, so the
// current and the hovered tab differ.
QWidget *tabs()
{
    auto *tabs = new WTabs;
    for (const QString &name : {QStringLiteral("News"), QStringLiteral("Profile"), QStringLiteral("Users"),
                                QStringLiteral("Folders"), QStringLiteral("Chat"), QStringLiteral("Blog")}) {
        auto *page = new QLabel(QStringLiteral("The %1 page").arg(name));
        page->setAlignment(Qt::AlignCenter);
        tabs->addTab(page, name);
    }
    tabs->setCurrentIndex(3);
    tabs->resize(560, 200);
    return tabs;
}

// Makes a page whose successor is given by the caller. It is stored in the page because the wizard
// asks for it through the virtual nextId().
QWizardPage *wizardPage(const QString &subTitle, const QString &field, int next)
{
    class TPage : public QWizardPage
    {
    public:
        explicit TPage(int next)
            : mNext(next)
        { }
        // QWizard takes -1 to mean that no page follows, which makes the page the last one.
        int nextId() const override { return mNext; }

    private:
        int mNext;
    };
    auto *page = new TPage(next);
    page->setSubTitle(subTitle);
    auto *form = new QFormLayout(page);
    form->addRow(field, new QLineEdit(QStringLiteral("bob@example.org"), page));
    form->addRow(new QCheckBox(QStringLiteral("Add a personal message"), page));
    return page;
}

// Page 1 leads to page 2, and page 2 ends the wizard. The numbers passed as successors must match
// the ids given to setPage.
WWizard *wizard()
{
    auto *wizard = new WWizard;
    wizard->setTitle(QStringLiteral("Invite a friend"));
    wizard->setPage(1, wizardPage(QStringLiteral("Who do you want to invite?"), QStringLiteral("Email:"), 2));
    wizard->setPage(2, wizardPage(QStringLiteral("Choose the groups of your friend"), QStringLiteral("Name:"), -1));
    wizard->resize(520, 330);
    return wizard;
}

// Brings each child named "hovered" into the state it has under the mouse, without a real pointer.
// Ratings and line edits are handled; a child of another type is passed over. It needs the
// finished panel, as positions count from laid out widgets.
void hoverMarked(QWidget *widget)
{
    for (auto *child : widget->findChildren<QWidget *>(QStringLiteral("hovered"))) {
        if (auto *rating = qobject_cast<WRating *>(child)) {
            // Here x = 4 * 18 - 9 = 63, the middle of the fourth step of 18 pixels, to match the
            // row label "mouse on 4".
            const QPointF at(4 * 18 - 9, 4);
            QMouseEvent move(QEvent::MouseMove, at, rating->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            // sendEvent delivers at once, so the event can live on the stack and the rating has
            // handled it on return.
            QApplication::sendEvent(rating, &move);
        }
        if (auto *edit = qobject_cast<WLineEdit *>(child)) {
            // The clear button gets its hover directly and not through an event, and the calls to
            // animate below move its effect on without waiting for a timer.
            edit->clearButton()->setHovered(true);
            for (int i = 0; i < 4; ++i)
                edit->clearButton()->animate();
        }
    }
}
} // namespace

void addKitLeavesPictures(KGallery &gallery)
{
    gallery.add(QStringLiteral("itempainting"), [] { return new KPaintingSheet; });
    gallery.add(QStringLiteral("smallwidgets"), smallWidgets, 400, [](QWidget *panel) { hoverMarked(panel); });
    gallery.add(QStringLiteral("lineedits"), lineEdits, 400, [](QWidget *panel) {
        // The lookup finds the field by its object name; it would give null, and crash here, if
        // lineEdits() named it otherwise.
        panel->findChild<QLineEdit *>(QStringLiteral("focus"))->setFocus();
        hoverMarked(panel);
    });
    gallery.add(QStringLiteral("tabs"), tabs, 400, [](QWidget *widget) {
        // The mouse rests on the Chat tab.
        WTabsBar *bar = static_cast<WTabs *>(widget)->tabBar();
        const QPointF at = bar->tabRect(4).center();
        // A move with no button pressed is a plain hover. The position is taken from the bar's own
        // tab rectangle, so it holds for any font or tab width.
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    });
    gallery.add(
        QStringLiteral("wizard"), [] { return wizard(); }, 500);
    // Each entry makes its own wizard, so moving this one on does not change the picture of the
    // first page.
    gallery.add(
        QStringLiteral("wizard_second"),
        [] {
            WWizard *w = wizard();
            w->next();
            return w;
        },
        500);
    gallery.add(
        QStringLiteral("wizard_progress"),
        [] {
            WWizard *w = wizard();
            w->next();
            // Nothing ends the progress, so the wizard is pictured while the sending is still
            // under way.
            w->startProgress(QStringLiteral("Sending the invitation..."));
            return w;
        },
        700);
    gallery.add(QStringLiteral("groupboxes"), groupBoxes);
    gallery.add(QStringLiteral("tabdialog"), tabDialog, 500);
}
