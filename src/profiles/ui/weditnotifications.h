#pragma once
#include <QMap>
#include <QString>
#include <QWidget>

class QTreeWidget;

// The "Notifications" page of My profile: for each event the server can tell me about while
// I am away, whether it tells me by e-mail. It neither loads nor saves by itself.
class WEditNotifications : public QWidget
{
    Q_OBJECT
public:
    explicit WEditNotifications(QWidget *parent = nullptr);

    // Event key to its "|"-joined channel keys; events without a channel are absent.
    void setNotifications(const QMap<QString, QString> &map);
    QMap<QString, QString> notifications() const;

    QTreeWidget *tree() const { return mTree; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillEvents();

    QTreeWidget *mTree = nullptr;
};
