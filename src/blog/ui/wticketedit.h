#pragma once
#include "widgets/wtabdialog.h"

class QLineEdit;
class WGroupList;
class WTextInput;
struct TBlogTicket;

// Writes a ticket of my blog, new or a new version of one: its title, its text and the
// groups that may see it. It changes no blog: the record goes out with ticketAccepted.
class WTicketEdit : public WTabDialog
{
    Q_OBJECT
public:
    ~WTicketEdit() override;

    static WTicketEdit *newTicket(QWidget *parent);
    // A null ticket gives a new-ticket dialog.
    static WTicketEdit *editTicket(const TBlogTicket *ticket, QWidget *parent);

    static constexpr int MaxTitleLength = 200;

    qint32 ticketId() const { return mTicketId; }
    QLineEdit *titleField() const { return mTitle; }
    WTextInput *textInput() const { return mText; }
    WGroupList *groupList() const { return mGroups; }

signals:
    // The record lives only while the signal is delivered.
    void ticketAccepted(TBlogTicket *ticket);

public slots:
    void acceptTicket();

private:
    WTicketEdit(const TBlogTicket *ticket, QWidget *parent);

    qint32 mTicketId = -1;
    QLineEdit *mTitle = nullptr;
    WTextInput *mText = nullptr;
    WGroupList *mGroups = nullptr;
};
