#pragma once
#include "widgets/wdialog.h"

#include <QPixmap>
#include <QTimer>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class WLabelMovie;

// The manager of the picture shortcuts: every picture with its sequence, the built-in
// ones first and not editable; my own renamed in place, deleted, and added from files.
// It shows itself when made.
class WChatShortcuts : public WDialog
{
    Q_OBJECT
public:
    // The item roles of the sequence the table holds and of the picture name.
    static constexpr int SequenceRole = Qt::UserRole;
    static constexpr int PictureRole = Qt::UserRole + 1;
    static constexpr int IconSide = 32;
    static constexpr int PreviewDelayMs = 200;

    explicit WChatShortcuts(QWidget *parent = nullptr);
    ~WChatShortcuts() override;

    QListWidget *list() const { return mList; }
    WLabelMovie *preview() const { return mPreview; }
    QPushButton *deleteButton() const { return mDeleteButton; }
    QPushButton *addButton() const { return mAddButton; }
    bool isLoadingIcons() const { return mIconTimer.isActive(); }
    bool isPreviewPending() const { return mPreviewTimer.isActive(); }
    // The name of the next added picture's sequence (seq001, seq002...).
    static QString nextSequence();
    // Adds a picture file as in "Add picture...", without asking for the file.
    void addPictureFile(const QString &path);
    // The icon a picture gets in a grid of square cells of that side: scaled down to fit,
    // centred on the base colour, white made transparent.
    static QPixmap cellIcon(const QImage &picture, int side, const QColor &base);
    // A picture name's image: from the image cache's bytes or as a file or resource path.
    static QImage pictureOf(const QString &name);

public slots:
    void itemChanged(QListWidgetItem *item);
    void selectionChanged();
    void renameSelection();
    void deleteSelection();
    void createNewShortcut();
    void updateNextItem();
    void updateImage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillList();
    QListWidgetItem *addShortcutItem(const QString &sequence, const QString &picture);
    void refuse(QListWidgetItem *item, const QString &text);

    QListWidget *mList;
    QPixmap mPlaceholder;
    QTimer mIconTimer;
    qint32 mNextItem = 0;
    QTimer mPreviewTimer;
    WLabelMovie *mPreview;
    QPushButton *mAddButton;
    QPushButton *mDeleteButton;
};
