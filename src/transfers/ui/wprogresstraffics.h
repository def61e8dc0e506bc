#pragma once
#include "widgets/wdialog.h"

#include <QList>
#include <QSet>
#include <QTimer>

class KTrafficItem;

// Pauses, resumes or deletes many transfers in slices of about 50 ms from the event loop,
// showing its bar only when the work lasts over two seconds; Abort leaves the rest as they
// were.
class WProgressTraffics : public WDialog
{
    Q_OBJECT
public:
    static constexpr int ShowDelayMs = 2000;
    static constexpr int SliceMs = 50;

    // `action` is one of the bulk actions 25, 26, 27.
    static WProgressTraffics *create(qint32 action, const QList<KTrafficItem *> &transfers, QWidget *parent);
    ~WProgressTraffics() override;

    // The per-transfer action of a bulk action for a transfer of this kind, -1 for none.
    static qint32 transferAction(qint32 bulkAction, qint32 kind);

    int remaining() const { return int(mRemaining.size() - mGone.size()); }
    int total() const { return mTotal; }

public slots:
    // Abort stops the work at once, not after the fade.
    void done(int result) override;
    void removeTraffic(KTrafficItem *transfer);
    void doNextTraffic();

private:
    WProgressTraffics(qint32 action, const QList<KTrafficItem *> &transfers, QWidget *parent);

    QTimer mWorkTimer;
    qint32 mAction = 0;
    QList<KTrafficItem *> mRemaining;
    // Of mRemaining, those deleted meanwhile.
    QSet<const KTrafficItem *> mGone;
    qint32 mTotal = 0;
};
