#include "transfers/ui/wprogresstraffics.h"

#include "core/kactionid.h"
#include "core/pngpicture.h"
#include "transfers/ktrafficitem.h"

#include <QElapsedTimer>
#include <QPointer>

WProgressTraffics *WProgressTraffics::create(qint32 action, const QList<KTrafficItem *> &transfers, QWidget *parent)
{
    auto *dialog = new WProgressTraffics(action, transfers, parent);
    // Bound to the dialog: nothing shows when the work ended before.
    QTimer::singleShot(ShowDelayMs, dialog, &QWidget::show);
    return dialog;
}

WProgressTraffics::WProgressTraffics(qint32 action, const QList<KTrafficItem *> &transfers, QWidget *parent)
    : WDialog(QDialogButtonBox::Abort, parent, DELETE_ON_CLOSE | MODAL)
    , mAction(action)
    , mRemaining(transfers)
    , mTotal(qint32(transfers.size()))
{
    // A transfer deleted another way (with its folder download, say) is never touched.
    for (KTrafficItem *transfer : transfers)
        connect(transfer, &KTrafficItem::aboutToBeDeleted, this, &WProgressTraffics::removeTraffic);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &WProgressTraffics::reject);

    setFixedSize(320, 240);
    QString picture = QStringLiteral(":/wdialog/ok");
    QString text;
    switch (action) {
    case ActionPauseTransfers:
        setTitle(tr("Pause"));
        text = tr("Pausing transfers...");
        break;
    case ActionResumeTransfers:
        setTitle(tr("Resume"));
        text = tr("Resuming transfers...");
        break;
    case ActionDeleteTransfers:
        picture = QStringLiteral(":/wdialog/error");
        setTitle(tr("Deletion"));
        text = tr("Deleting transfers...");
        break;
    default: break;
    }
    setPixmap(pngPixmap(picture));
    startProgress(text, QDialogButtonBox::Abort);
    setProgressRange(0, mTotal - 1);

    mWorkTimer.setInterval(0);
    connect(&mWorkTimer, &QTimer::timeout, this, &WProgressTraffics::doNextTraffic);
    mWorkTimer.start();
    // Rows repaint once, when the run is over.
    if (parentWidget())
        parentWidget()->setUpdatesEnabled(false);
}

WProgressTraffics::~WProgressTraffics()
{
    if (parentWidget())
        parentWidget()->setUpdatesEnabled(true);
}

qint32 WProgressTraffics::transferAction(qint32 bulkAction, qint32 kind)
{
    const bool upload = kind == KTrafficItem::Upload || kind == KTrafficItem::HttpUpload;
    switch (bulkAction) {
    case ActionPauseTransfers: return upload ? ActionPauseUpload : ActionPauseDownload;
    case ActionResumeTransfers: return upload ? ActionResumeUpload : ActionResumeDownload;
    case ActionDeleteTransfers: return upload ? ActionDeleteUpload : ActionDeleteDownload;
    default: return -1;
    }
}

void WProgressTraffics::done(int result)
{
    mWorkTimer.stop();
    mRemaining.clear();
    mGone.clear();
    WDialog::done(result);
}

void WProgressTraffics::removeTraffic(KTrafficItem *transfer)
{
    // Skipped when its turn comes: a folder's thousands of files go without a walk each.
    mGone.insert(transfer);
}

void WProgressTraffics::doNextTraffic()
{
    QElapsedTimer watch;
    watch.start();
    const QPointer<WProgressTraffics> self(this);
    while (watch.elapsed() < SliceMs) {
        if (mRemaining.isEmpty()) {
            accept();
            return;
        }
        KTrafficItem *transfer = mRemaining.takeFirst();
        if (mGone.remove(transfer))
            continue;
        // A transfer deleted meanwhile counts as done.
        setProgressValue(mTotal - remaining() - 1);
        // Its own deletion is no longer news here.
        disconnect(transfer, &KTrafficItem::aboutToBeDeleted, this, &WProgressTraffics::removeTraffic);
        const qint32 id = transferAction(mAction, transfer->kind());
        if (id != -1 && transfer->hasAction(id))
            transfer->execAction(id, this);
        // An action may close this dialog's window or its parent with it.
        if (!self)
            return;
    }
}
