#pragma once
#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

class QListWidget;
class QListWidgetItem;
class QToolButton;

// The chat input's smiley button: a click opens the pop-up of pictures, and the button
// stays pressed exactly while the pop-up exists.
class WSmileyButton : public QToolButton
{
    Q_OBJECT
public:
    explicit WSmileyButton(QWidget *parent = nullptr);
    ~WSmileyButton() override;

    // The pop-up while it is open.
    class WSmileyMenu *menu() const;

signals:
    void shortcutSelected(const QString &picture);

public slots:
    void chooseSmiley();
    void uncheck();

private:
    QPointer<class WSmileyMenu> mMenu;
};

// The pop-up grid of every picture that has a key sequence, built-in smileys first; the
// pictures load one per pass of the event loop. "Modify shortcuts..." opens the manager.
class WSmileyMenu : public QFrame
{
    Q_OBJECT
public:
    static constexpr int IconSide = 24;
    static constexpr int Cell = IconSide + 4;

    explicit WSmileyMenu(QWidget *parent);
    ~WSmileyMenu() override;

    QListWidget *list() const { return mList; }
    QToolButton *editButton() const { return mEditButton; }
    bool isLoading() const { return mLoadTimer.isActive(); }
    // Where the pop-up of that size goes for a button at that place of a screen area.
    static QPoint placement(const QRect &button, const QSize &size, const QRect &available);

signals:
    void smileySelected(const QString &picture);

public slots:
    void updateNextItem();
    void selectItem(QListWidgetItem *item);
    void emitSmileySelected(QListWidgetItem *item);
    void editShortcuts();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillItems();

    QListWidget *mList;
    QToolButton *mEditButton;
    int mNextIndex = 0;
    QTimer mLoadTimer;
};
