/*
 * Shows a table of events against notification channels and converts between its check boxes and a
 * map of event keys. The first row is a header whose cells from column 1 on carry the channel
 * keys, and each later row carries its event key in column 0. fillEvents() builds that layout;
 * setNotifications() and notifications() rely on it to pair the two keys for each box. An event
 * filter gives the text column the width that the channel columns leave.
 */
#include "profiles/ui/weditnotifications.h"

#include "core/pngpicture.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// text and toolTip are only marked for translation here and go through tr() when the rows are
// built; key is data and stays as it is.
struct TNotificationEvent
{
    const char *key;
    const char *text;
    const char *toolTip;
};

// Each entry becomes one row, in this order, so the table needs no other change for a further
// event.
const TNotificationEvent notificationEvents[] = {
    {"INVITE_REQUEST", QT_TRANSLATE_NOOP("WEditNotifications", "User invites you"),
     QT_TRANSLATE_NOOP("WEditNotifications",
                       "You will be notified when a user sends you an invitation on ${PRODUCTNAME}")},
    {"INVITE_ACCEPT", QT_TRANSLATE_NOOP("WEditNotifications", "User has accepted your invitation"),
     QT_TRANSLATE_NOOP("WEditNotifications", "You will be notified when someone accepts your invitation")},
    {"OFFLINEMESSAGE", QT_TRANSLATE_NOOP("WEditNotifications", "You have received an offline message"),
     QT_TRANSLATE_NOOP("WEditNotifications", "You will be notified when someone sends you an offline message")},
};

constexpr int channelColumnWidth = 20;

} // namespace

WEditNotifications::WEditNotifications(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(tr("You can be notified for some events from outside of ${PRODUCTNAME}"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addSpacing(fontMetrics().lineSpacing());

    mTree = new QTreeWidget(this);
    mTree->setColumnCount(2);
    mTree->setFocusPolicy(Qt::NoFocus);
    mTree->setSelectionMode(QAbstractItemView::NoSelection);
    mTree->setFrameShape(QFrame::NoFrame);
    mTree->setRootIsDecorated(false);
    mTree->header()->hide();
    mTree->header()->setSectionResizeMode(QHeaderView::Fixed);
    mTree->header()->setStretchLastSection(false);
    // The style's smallest section would widen the e-mail column past its 20 pixels.
    mTree->header()->setMinimumSectionSize(channelColumnWidth);
    // Fixed sections do not follow the tree's width, so eventFilter() recomputes the first column
    // at each resize.
    mTree->installEventFilter(this);
    layout->addWidget(mTree);
    fillEvents();

    auto *legend = new QHBoxLayout;
    auto *picture = new QLabel;
    picture->setPixmap(pngPixmap(QStringLiteral(":/weditnotifications/email")));
    picture->setFixedSize(picture->sizeHint());
    legend->addWidget(picture);
    legend->addWidget(new QLabel(QStringLiteral(" = ") + tr("You will be notified by email")));
    legend->addStretch();
    layout->addLayout(legend);
}

void WEditNotifications::fillEvents()
{
    mTree->clear();
    // clear() removes the header row as well. It must be added first, because the conversions take
    // row 0 for the header and start reading events at row 1.
    auto *header = new QTreeWidgetItem(mTree);
    header->setFlags(Qt::ItemIsEnabled);
    header->setText(0, tr("Events"));
    QFont bold = font();
    bold.setBold(true);
    header->setFont(0, bold);
    header->setIcon(1, pngIcon(QStringLiteral(":/weditnotifications/email")));
    header->setToolTip(1, tr("Notification by email"));
    // This key is what the map holds for the column; a further channel needs its own column with
    // such a key.
    header->setData(1, Qt::UserRole, QStringLiteral("EMAIL"));
    mTree->setColumnWidth(1, channelColumnWidth);
    for (const TNotificationEvent &event : notificationEvents) {
        auto *row = new QTreeWidgetItem(mTree);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setText(0, tr(event.text));
        row->setToolTip(0, tr(event.toolTip));
        row->setData(0, Qt::UserRole, QString::fromLatin1(event.key));
        // Setting a state is what makes the box appear: a checkable item without one is drawn
        // without a box.
        for (int column = 1; column < mTree->columnCount(); ++column)
            row->setCheckState(column, Qt::Unchecked);
    }
}

void WEditNotifications::setNotifications(const QMap<QString, QString> &map)
{
    QTreeWidgetItem *header = mTree->topLevelItem(0);
    for (int i = 1; i < mTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = mTree->topLevelItem(i);
        const QString value = map.value(row->data(0, Qt::UserRole).toString());
        if (value.isEmpty())
            continue;
        // Splitting first compares whole keys: "EMAIL|OTHER" checks the EMAIL column, while
        // "EMAILS" would not, although it contains the same letters.
        const QStringList channels = value.split(QLatin1Char('|'));
        for (int column = 1; column < mTree->columnCount(); ++column)
            row->setCheckState(
                column, channels.contains(header->data(column, Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
    }
}

QMap<QString, QString> WEditNotifications::notifications() const
{
    QMap<QString, QString> map;
    QTreeWidgetItem *header = mTree->topLevelItem(0);
    for (int i = 1; i < mTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = mTree->topLevelItem(i);
        QStringList channels;
        for (int column = 1; column < mTree->columnCount(); ++column) {
            if (row->checkState(column) == Qt::Checked)
                channels.append(header->data(column, Qt::UserRole).toString());
        }
        // A row with its e-mail box checked gives, for example, INVITE_REQUEST with the value
        // "EMAIL"; a row without a checked box is left out.
        if (!channels.isEmpty())
            map.insert(row->data(0, Qt::UserRole).toString(), channels.join(QLatin1Char('|')));
    }
    return map;
}

bool WEditNotifications::eventFilter(QObject *watched, QEvent *event)
{
    // The new width is taken from the event. With a tree 300 pixels wide and one channel column of
    // 20, the text column gets 280.
    if (watched == mTree && event->type() == QEvent::Resize) {
        int others = 0;
        for (int column = 1; column < mTree->columnCount(); ++column)
            others += mTree->columnWidth(column);
        mTree->setColumnWidth(0, static_cast<QResizeEvent *>(event)->size().width() - others);
    }
    // The event is only observed; returning true would keep the tree from handling its own resize.
    return false;
}
