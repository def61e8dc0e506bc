#pragma once
#include <QAbstractButton>
#include <QIcon>
#include <QMap>
#include <QWidget>

class QAction;
class QHBoxLayout;
class WBarButton;

// The strip of large buttons under the main window's title bar. Each button stands for an
// action, one the bar makes for a receiver's slot or a program-wide one, and follows its
// text, icon, tool tip, enabled state and visibility.
class WShortcutBar : public QWidget
{
    Q_OBJECT
public:
    explicit WShortcutBar(QWidget *parent = nullptr);
    ~WShortcutBar() override;

    // A button that runs the receiver's slot; the caller sets the tool tip (and icon) on
    // the action returned, which the button follows.
    template <typename Receiver>
    QAction *addButton(const QString &text, Receiver *receiver, void (Receiver::*slot)(), qint32 flags,
                       bool externalLink)
    {
        return addButton(QIcon(), text, receiver, slot, flags, externalLink);
    }
    template <typename Receiver>
    QAction *addButton(const QIcon &icon, const QString &text, Receiver *receiver, void (Receiver::*slot)(),
                       qint32 flags, bool externalLink)
    {
        WBarButton *button = nullptr;
        QAction *action = makeButton(icon, text, flags, externalLink, &button);
        connect(button, &QAbstractButton::clicked, receiver, slot);
        return action;
    }
    // A button for an existing action: a click emits the action's triggered().
    void addAction(QAction *action, qint32 flags, bool externalLink);
    void addStretch();

    WBarButton *button(QAction *action) const;
    QList<QAction *> shortcutActions() const;

public slots:
    void updateButton();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Where the bar is too narrow for every text (a large scale, a long translation),
    // buttons from the right show their icon alone, their text in the tool tip, so that
    // no text is cut.
    void fitButtons();
    QAction *makeButton(const QIcon &icon, const QString &text, qint32 flags, bool externalLink, WBarButton **made);
    void track(WBarButton *button, QAction *action);

    QHBoxLayout *mLayout;
    QMap<QWidget *, QAction *> mButtons;
};
