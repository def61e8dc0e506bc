/*
 * Rebuilds the pane from the view's selection: nothing, one row or several. Selection changes,
 * data changes and row changes start one of two single-shot timers, while a model reset refreshes
 * at once; each way ends in updateDetailsFromView(). That reads the selected rows once and hands
 * the same list to the updaters. A page's updater returns whether it has content, enablePage()
 * turns this into the page's enabled state, and both the choice of the current page and the
 * stepping by clicks rely on that state. Rating and thumbnail edits are written to the view's
 * model, whose dataChanged for a selected row refreshes the pane.
 */
#include "mainwindow/ui/witemdetails.h"

#include "core/kitemmodel.h"
#include "core/kitemroles.h"
#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "mainwindow/ui/witemdetailsmain.h"
#include "mainwindow/ui/witemdetailsprogress.h"
#include "mainwindow/ui/wstackedpage.h"
#include "widgets/wlabel.h"
#include "widgets/wlabelmovie.h"
#include "widgets/wrating.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBrowser>
#include <QtMath>
#include <QUrl>

namespace {

// A role the model doesn't supply gives an empty string, which the page updaters take as nothing
// to show.
QString detailText(const QModelIndex &index, int role)
{
    return index.data(role).toString();
}

// Works on its own copy of the font. A size of zero or less leaves it as it was, since Qt accepts
// only positive pixel sizes.
QFont withPixelSize(QFont font, int size)
{
    if (size > 0)
        font.setPixelSize(size);
    return font;
}

// A font set in points reports a pixel size of -1, so the size is then taken from the font really
// in use.
int pixelSizeOf(const QWidget *widget)
{
    const QFont font = widget->font();
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

} // namespace

// The view must already have its model and selection model here: their signals are connected once,
// in this constructor, and without them the pane only shows its empty state.
WItemDetails::WItemDetails(QAbstractItemView *view, QWidget *parent)
    : QWidget(parent)
    , mView(view)
    , mThumbnail(new WLabelMovie(0, this))
    , mRating(new WRating(this))
    , mTitle(new WLabel(this))
    , mStack(new WStackedPage(this))
    , mSummary(new WItemDetailsMain)
    , mProgress(new WItemDetailsProgress)
    , mComments(new QTextBrowser)
    , mInfo(new QLabel)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Both timers restart on each signal, so a burst ends in one refresh: 400 ms after the last
    // selection change, as when arrowing through a list, or 50 ms after the last data change.
    mSelectionTimer.setSingleShot(true);
    mSelectionTimer.setInterval(400);
    mChangeTimer.setSingleShot(true);
    mChangeTimer.setInterval(50);
    connect(&mSelectionTimer, &QTimer::timeout, this, &WItemDetails::updateDetailsFromView);
    connect(&mChangeTimer, &QTimer::timeout, this, &WItemDetails::updateDetailsFromView);

    if (view && view->selectionModel())
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, &mSelectionTimer,
                qOverload<>(&QTimer::start));
    if (QAbstractItemModel *model = view ? view->model() : nullptr) {
        connect(model, &QAbstractItemModel::modelReset, this, &WItemDetails::updateDetailsFromView);
        connect(model, &QAbstractItemModel::dataChanged, this, &WItemDetails::checkData);
        connect(model, &QAbstractItemModel::rowsInserted, this, &WItemDetails::checkInsertRemove);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &WItemDetails::checkInsertRemove);
        // The root belongs to the source model, so its change has to be picked up behind the
        // proxy.
        if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model)) {
            if (auto *items = qobject_cast<KItemModel *>(proxy->sourceModel()))
                connect(items, &KItemModel::rootChanged, &mChangeTimer, qOverload<>(&QTimer::start));
        }
    }

    mThumbnail->setFixedSize(81, 81);
    connect(mThumbnail, &WLabelMovie::clicked, mThumbnail, &WLabelMovie::browse);
    connect(mThumbnail, &WLabelMovie::fileDropped, mThumbnail, &WLabelMovie::dropImageFromFile);
    connect(mThumbnail, &WLabelMovie::imageDropped, this, &WItemDetails::changeThumbnail);
    connect(mThumbnail, &WLabelMovie::resetClicked, this, &WItemDetails::resetThumbnail);
    connect(mRating, &WRating::ratingEdited, this, &WItemDetails::changeRating);

    // The sizes are set explicitly in pixels: with a 13 pixel font the title gets 17 and the pages
    // 13.
    const int pixelSize = pixelSizeOf(this);
    mTitle->setFont(withPixelSize(font(), pixelSize + 4));
    mTitle->setIndent(9);
    for (QWidget *page : {static_cast<QWidget *>(mSummary), static_cast<QWidget *>(mProgress),
                          static_cast<QWidget *>(mComments), static_cast<QWidget *>(mInfo)})
        page->setFont(withPixelSize(font(), pixelSize));

    // Leaves the viewport unfilled so that the pane's gradient shows through behind the comments.
    mComments->viewport()->setAutoFillBackground(false);
    mComments->setFrameStyle(QFrame::NoFrame);
    mComments->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the browser from loading a clicked link into itself; the click arrives in goToUrl()
    // through anchorClicked instead.
    mComments->setOpenLinks(false);
    mComments->setOpenExternalLinks(false);
    connect(mComments, &QTextBrowser::anchorClicked, this, &WItemDetails::goToUrl);
    mInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mInfo->setTextFormat(Qt::RichText);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 3, 2, 2);
    grid->setSpacing(2);
    // The row span of -1 stretches the thumbnail's cell down to the last row, beside both the
    // title line and the pages.
    grid->addWidget(mThumbnail, 0, 0, -1, 1);
    grid->addWidget(mTitle, 0, 1);
    grid->addWidget(mRating, 0, 2);
    grid->addWidget(mStack, 1, 1, 1, 2);

    // The order sets the indexes used elsewhere: 0 is the summary, shown unless exactly one row is
    // selected, and 1 to 3 are the pages of a single item, which showNextPage() cycles through.
    mStack->addPage(mSummary);
    mStack->addPage(mProgress);
    mStack->addPage(mComments);
    mStack->addPage(mInfo);
    mStack->setCurrentIndex(0, false);
    // The transfer page's table has up to three rows below its bar: the pane is as tall as
    // they are in its fonts, whatever the scale, so none is cut.
    QTextDocument sample;
    sample.setDefaultFont(mProgress->font());
    sample.setDocumentMargin(2);
    // The same shape as the fullest table of updateProgress(): state and user alone in their rows,
    // then speed and remaining time sharing the third. The margin of 2 matches the one the
    // transfer page gives its document.
    sample.setHtml(QStringLiteral("<table>") + tableRow(QStringLiteral("Xg"), QStringLiteral("Xg"), 2, palette())
                   + tableRow(QStringLiteral("Xg"), QStringLiteral("Xg"), 2, palette())
                   + tableRow(QStringLiteral("Xg"), QStringLiteral("Xg"), 0, palette())
                   + tableRow(QStringLiteral("Xg"), QStringLiteral("Xg"), 1, palette()) + QStringLiteral("</table>"));
    mProgress->setMinimumHeight(WItemDetailsProgress::tableTop + qCeil(sample.size().height()) + 2);
    // Has to follow the layout's margins and the transfer page's minimum height, since sizeHint()
    // reads both.
    setFixedHeight(sizeHint().height());
    // The filters let a left click on a page turn to the next one. The browser gets its mouse
    // presses on the viewport, so that is what is watched there.
    mStack->installEventFilter(this);
    mProgress->installEventFilter(this);
    mInfo->installEventFilter(this);
    mComments->viewport()->installEventFilter(this);
    updateDetailsFromView();
}

WItemDetails::~WItemDetails() = default;

// Takes the larger of six text lines plus 8 and what the contents need. The thumbnail's 81 and the
// margins of 3 and 2 give at least 86; a line spacing of 16 raises that to 6 * 16 + 8 = 104.
QSize WItemDetails::sizeHint() const
{
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int title = QFontMetrics(mTitle->font()).lineSpacing() + 2;
    const int inner = qMax(mThumbnail->height(), title + mProgress->minimumHeight());
    return QSize(100, qMax(6 * fontMetrics().lineSpacing() + 8, margins.top() + margins.bottom() + inner));
}

// One index per fully selected row, in the view's own model. The view is held by a QPointer, so
// once it is destroyed the list is empty and the pane falls back to its empty state.
QModelIndexList WItemDetails::selectedRows() const
{
    if (!mView || !mView->selectionModel())
        return {};
    return mView->selectionModel()->selectedRows();
}

// Looks behind one proxy, if there is one, for the model that describes the place shown as a
// whole; that is asked with an invalid index. Null when there is no view or model.
QAbstractItemModel *WItemDetails::sourceModel() const
{
    QAbstractItemModel *model = mView ? mView->model() : nullptr;
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model); proxy && proxy->sourceModel())
        return proxy->sourceModel();
    return model;
}

// The model tells this for its root, so the answer holds for the whole list and doesn't depend on
// the selection.
bool WItemDetails::isUserList() const
{
    QAbstractItemModel *model = mView ? mView->model() : nullptr;
    return model && model->data(QModelIndex(), UserListRole).toBool();
}

// Fills everything first and picks the page afterwards, because the choice depends on which pages
// ended up enabled. The summary wins whenever it is enabled. Otherwise the user's page stays,
// unless it has lost its content, when the first enabled one replaces it, or another page has just
// gained content, when that one is shown.
void WItemDetails::updateDetailsFromView()
{
    // This refresh covers whatever the timers were waiting for, so a pending one would only repeat
    // it.
    mSelectionTimer.stop();
    mChangeTimer.stop();
    const QModelIndexList rows = selectedRows();
    updateThumbnail(rows);
    updateTitle(rows);
    updateRating(rows);
    // Must be cleared before the enablePage() calls, which keep the first page that turns from
    // disabled to enabled.
    mNewlyEnabled = nullptr;
    enablePage(mSummary, updateSummary(rows));
    enablePage(mProgress, updateProgress(rows));
    enablePage(mComments, updateComments(rows));
    enablePage(mInfo, updateInfo(rows));
    if (mSummary->isEnabled()) {
        mStack->setCurrentIndex(0, false);
    } else if (!mStack->currentPage() || !mStack->currentPage()->isEnabled()) {
        // Finds a page whenever one row is selected, since updateInfo() then always reports
        // content. Coming from the summary with a transfer running, this gives page 1; with
        // neither transfer nor comments, page 3.
        for (int i = 1; i < mStack->count(); ++i) {
            if (mStack->page(i)->isEnabled()) {
                mStack->setCurrentIndex(i, false);
                break;
            }
        }
    } else if (mNewlyEnabled) {
        mStack->setCurrentPage(mNewlyEnabled, false);
    }
    mStack->updateBullets();
}

void WItemDetails::enablePage(QWidget *page, bool hasContent)
{
    // The old state has to be read before setEnabled() overwrites it. If comments and info both
    // appear in one refresh, comments is kept, as it is asked first.
    if (hasContent && !page->isEnabled() && !mNewlyEnabled)
        mNewlyEnabled = page;
    page->setEnabled(hasContent);
}

// Falls back from an animated picture to a still one and then to the decoration icon, for the
// place when nothing is selected and for the row when one is. Several rows get a general picture
// for users or items. Only a single row can be editable.
void WItemDetails::updateThumbnail(const QModelIndexList &rows)
{
    bool editable = false;
    bool resettable = false;
    const QSize size(81, 81);
    if (rows.isEmpty()) {
        QAbstractItemModel *source = sourceModel();
        const QByteArray movie =
            source ? source->data(QModelIndex(), AnimatedThumbnailRole).toByteArray() : QByteArray();
        if (!movie.isEmpty()) {
            mThumbnail->setFrameStyle(3);
            mThumbnail->setMovie(movie, QByteArray());
        } else {
            QPixmap picture = source ? source->data(QModelIndex(), ThumbnailRole).value<QPixmap>() : QPixmap();
            if (picture.isNull() && mView && mView->model())
                picture = mView->model()->data(QModelIndex(), Qt::DecorationRole).value<QIcon>().pixmap(size);
            mThumbnail->setFrameStyle(0);
            mThumbnail->setPixmap(picture);
        }
    } else if (rows.size() == 1) {
        const QModelIndex row = rows.first();
        const QPixmap picture = row.data(ThumbnailRole).value<QPixmap>();
        const QByteArray movie = row.data(AnimatedThumbnailRole).toByteArray();
        if (!movie.isEmpty()) {
            mThumbnail->setFrameStyle(3);
            mThumbnail->setMovie(movie, QByteArray());
        } else if (picture.isNull()) {
            mThumbnail->setFrameStyle(0);
            mThumbnail->setPixmap(row.data(Qt::DecorationRole).value<QIcon>().pixmap(size));
        } else {
            mThumbnail->setFrameStyle(0);
            mThumbnail->setPixmap(picture);
        }
        if (row.data(ThumbnailEditableRole).toBool()) {
            editable = true;
            // Only a picture of the row's own can be reset; the decoration icon standing in for it
            // cannot.
            resettable = !picture.isNull();
        }
    } else {
        mThumbnail->setFrameStyle(0);
        mThumbnail->setPixmap(
            pngPixmap(isUserList() ? QStringLiteral(":/largeicons/users") : QStringLiteral(":/largeicons/items")));
    }
    mThumbnail->setReadOnly(!editable);
    mThumbnail->setResetEnabled(resettable);
}

// One row gives its name and several their number. With no selection the model's own title comes
// first, and without one the top-level rows of the view's model are counted, so rows a proxy
// filters out are not included.
void WItemDetails::updateTitle(const QModelIndexList &rows)
{
    const bool users = isUserList();
    if (rows.size() == 1) {
        mTitle->setText(rows.first().data(Qt::DisplayRole).toString());
        return;
    }
    if (rows.size() > 1) {
        mTitle->setText(users ? tr("%1 users selected").arg(rows.size()) : tr("%1 elements selected").arg(rows.size()));
        return;
    }
    QAbstractItemModel *model = mView ? mView->model() : nullptr;
    QString title = model ? model->data(QModelIndex(), TitleRole).toString() : QString();
    if (title.isEmpty()) {
        const int n = model ? model->rowCount() : 0;
        if (n >= 2)
            title = users ? tr("%1 users").arg(n) : tr("%1 elements").arg(n);
        else if (n == 1)
            title = users ? tr("1 user") : tr("1 element");
        else
            title = users ? tr("No users") : tr("0 elements");
    }
    mTitle->setText(title);
}

// Users have no rating, and several rows have no single one to show, so the stars are hidden in
// both cases.
void WItemDetails::updateRating(const QModelIndexList &rows)
{
    if (isUserList() || rows.size() != 1) {
        mRating->hide();
        return;
    }
    const QModelIndex row = rows.first();
    mRating->setRating(row.data(RatingRole).toInt());
    mRating->setReadOnly(!row.data(RatingEditableRole).toBool());
    mRating->show();
}

// The table has four columns. A pair alone spans its value over three, 1 + 3, to line up with two
// pairs side by side, 1 + 1 + 1 + 1. Kinds 0 and 1 must follow each other to form a whole row. The
// value goes in unescaped, so callers escape plain text first.
QString WItemDetails::tableRow(const QString &label, const QString &value, int kind, const QPalette &palette)
{
    QString row;
    if (kind == 0 || kind == 2)
        row += QStringLiteral("<tr>");
    row += QStringLiteral("<td><font color=\"%1\">%2</font></td>")
               .arg(palette.color(QPalette::Disabled, QPalette::Text).name(), label);
    row += QStringLiteral("<td colspan=%1>%2%3</td>")
               .arg(kind == 2 ? 3 : 1)
               .arg(value, kind == 0 ? QStringLiteral("&nbsp;&nbsp;&nbsp;") : QString());
    if (kind == 1 || kind == 2)
        row += QStringLiteral("</tr>");
    return row;
}

// Has content except for a single row, which leaves the stack to the other three pages. Several
// items show their total size, several users an empty table, and no selection the source model's
// summary.
bool WItemDetails::updateSummary(const QModelIndexList &rows)
{
    if (rows.size() == 1)
        return false;
    if (rows.size() > 1) {
        QString table = QStringLiteral("<table>");
        if (!isUserList()) {
            qint32 count = 0;
            qint64 size = 0;
            for (const QModelIndex &row : rows) {
                const qint32 files = row.data(FileCountRole).toInt();
                if (files < 0) {
                    // One row without a count makes the total unknown.
                    count = -1;
                    break;
                }
                count += files;
                size += row.data(SizeBytesRole).toLongLong();
            }
            table += tableRow(tr("Total size:"), KTranslator::formatSizeAndFileCount(count, size).toHtmlEscaped(), 2,
                              palette());
        }
        table += QStringLiteral("</table>");
        mSummary->setTable(table);
        return true;
    }
    QAbstractItemModel *source = sourceModel();
    mSummary->setSummary(source ? source->data(QModelIndex(), SummaryRole).toString() : QString());
    return true;
}

// Only a single row with a state text has this page. The setters compare or store what they get,
// so refreshing often during a transfer is cheap.
bool WItemDetails::updateProgress(const QModelIndexList &rows)
{
    if (rows.size() != 1)
        return false;
    const QModelIndex row = rows.first();
    const QString state = detailText(row, StateTextRole);
    if (state.isEmpty())
        return false;
    mProgress->setIcon(row.data(StateIconRole).value<QIcon>().pixmap(16, 16));
    const QColor color = row.data(StateColorRole).value<QColor>();
    mProgress->setColor(color.isValid() ? color : palette().color(QPalette::Text));
    mProgress->setProgress(row.data(ProgressRole).toDouble());
    mProgress->setProgressText(detailText(row, ProgressTextRole));
    QString remaining = detailText(row, RemainingTimeTextRole);
    const QString speed = detailText(row, SpeedTextRole);
    // The shutdown note rides on the remaining time: "5 min" becomes "5 min (Shutdown computer
    // when completed)", and with no time known "N/A" takes its place.
    if (row.data(ShutdownWhenCompletedRole).toBool()) {
        const QString shutdown = tr("Shutdown computer when completed");
        remaining =
            remaining.isEmpty() ? tr("N/A (%1)").arg(shutdown) : remaining + QStringLiteral(" (%1)").arg(shutdown);
    }
    const QPalette &p = palette();
    QString table = QStringLiteral("<table>");
    table += tableRow(tr("State:"), state.toHtmlEscaped(), 2, p);
    table += tableRow(tr("User:"), detailText(row, UserNameRole).toHtmlEscaped(), 2, p);
    // Speed and remaining time share a row when both are there: kind 0, then kind 1. Speed without
    // a time is a row of its own, kind 2.
    if (!speed.isEmpty())
        table += tableRow(tr("Speed:"), speed.toHtmlEscaped(), remaining.isEmpty() ? 2 : 0, p);
    if (!remaining.isEmpty())
        table += tableRow(tr("Remaining time:"), remaining.toHtmlEscaped(), 1, p);
    table += QStringLiteral("</table>");
    mProgress->setTable(table);
    return true;
}

bool WItemDetails::updateComments(const QModelIndexList &rows)
{
    if (rows.size() != 1)
        return false;
    const QString html = detailText(rows.first(), DetailsCommentsRole);
    // Setting the text again would throw away the reader's scroll position and selection, so it is
    // done only when the comments differ. The model's string is kept for comparing because the
    // browser's toHtml() returns rewritten markup.
    if (html != mComments155) {
        mComments155 = html;
        mComments->setHtml(html);
        mComments->document()->setDocumentMargin(2);
    }
    return !mComments155.isEmpty();
}

// Always has content for a single row, as the description line is written even when empty; the
// other lines appear only with a value. This is what guarantees the stack an enabled page when the
// summary is off.
bool WItemDetails::updateInfo(const QModelIndexList &rows)
{
    if (rows.size() != 1)
        return false;
    const QModelIndex row = rows.first();
    const QPalette &p = palette();
    auto value = [&](int role) { return detailText(row, role).toHtmlEscaped(); };
    QString table = QStringLiteral("<table>");
    const QString tags = value(TagsRole);
    table += tableRow(tr("Description:"), value(DescriptionRole), tags.isEmpty() ? 2 : 0, p);
    if (!tags.isEmpty())
        table += tableRow(tr("Tags:"), tags, 1, p);
    auto single = [&](const QString &label, int role) {
        const QString v = value(role);
        if (!v.isEmpty())
            table += tableRow(label, v, 2, p);
    };
    // Puts two short values side by side; when the second is empty, the first takes the whole row.
    auto pair = [&](const QString &label, int role, const QString &label2, int role2) {
        const QString v = value(role);
        const QString v2 = value(role2);
        if (!v.isEmpty())
            table += tableRow(label, v, v2.isEmpty() ? 2 : 0, p);
        if (!v2.isEmpty())
            table += tableRow(label2, v2, 1, p);
    };
    single(tr("Status:"), StatusRole);
    single(tr("Message:"), MessageRole);
    pair(tr("Size:"), SizeTextRole, tr("Dimensions:"), DimensionsTextRole);
    single(tr("Last modified:"), ModifiedTextRole);
    single(tr("Location:"), LocationTextRole);
    pair(tr("Access:"), AccessTextRole, tr("Quota:"), QuotaTextRole);
    single(tr("Groups:"), GroupsTextRole);
    table += QStringLiteral("</table>");
    mInfo->setText(table);
    return true;
}

// Refreshes only if the changed range touches a selected row. One hit is enough, so the search
// stops there; the timer merges it with other changes.
void WItemDetails::checkData(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (!topLeft.isValid() || !bottomRight.isValid() || !mView || !mView->selectionModel())
        return;
    const QItemSelectionModel *selection = mView->selectionModel();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (selection->isRowSelected(row, topLeft.parent())) {
            mChangeTimer.start();
            return;
        }
    }
}

// Without a selection the title may be a row count, which has just changed. The texts for selected
// rows don't depend on it.
void WItemDetails::checkInsertRemove()
{
    if (selectedRows().isEmpty())
        mChangeTimer.start();
}

// Writes through the view's model, because the selected indexes belong to it and not to the source
// behind a proxy.
void WItemDetails::changeRating(qint32 rating)
{
    const QModelIndexList rows = selectedRows();
    if (rows.size() == 1 && mView)
        mView->model()->setData(rows.first(), rating, RatingRole);
}

void WItemDetails::changeThumbnail(const QImage &image)
{
    const QModelIndexList rows = selectedRows();
    if (rows.size() == 1 && mView)
        mView->model()->setData(rows.first(), image, ThumbnailRole);
}

// Goes the same way as a new picture, with a null image as the value.
void WItemDetails::resetThumbnail()
{
    changeThumbnail(QImage());
}

void WItemDetails::goToUrl(const QUrl &url)
{
    // Comments come from other people: only web and mail links leave the program.
    KLinkOpener::open(url);
}

// Goes round pages 1 to 3, skipping disabled ones: from 3 with only 1 and 3 enabled it lands on 1.
// Index 0 is left out, so the summary neither turns nor is turned to. Presses during an animation
// are ignored.
bool WItemDetails::showNextPage()
{
    if (mStack->isAnimating() || mStack->currentIndex() <= 0)
        return false;
    const int current = mStack->currentIndex();
    const int last = mStack->count() - 1;
    int i = current;
    do {
        i = i >= last ? 1 : i + 1;
        // Back at the start means no other page is enabled. This also ends the loop, as the
        // current index is always among those visited.
        if (i == current)
            return false;
    } while (!mStack->page(i)->isEnabled());
    mStack->setCurrentIndex(i, true);
    return true;
}

// A press that turns the page is consumed; if nothing moved it goes on to the widget as usual.
bool WItemDetails::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const bool page = object == mStack || object == mProgress || object == mInfo;
        bool comments = false;
        if (object == mComments->viewport()) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            // A press on a link goes on to the browser.
            comments = mComments->anchorAt(at).isEmpty();
        }
        if (page || comments)
            return showNextPage();
    }
    return QWidget::eventFilter(object, event);
}

// The darker grey fades out within the first 2% of the height, 2 pixels at a height of 100, which
// with the line on top reads as an edge towards the view above.
void WItemDetails::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(205, 205, 205));
    gradient.setColorAt(0.02, QColor(240, 240, 240));
    gradient.setColorAt(1, QColor(255, 255, 255));
    painter.fillRect(rect(), gradient);
    painter.setPen(QColor(205, 205, 205));
    painter.drawLine(rect().topLeft(), rect().topRight());
}
