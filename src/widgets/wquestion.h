#pragma once
#include "widgets/wdialog.h"

// A yes-or-no question; No is the default answer. The text is rich text: callers escape
// any part that comes from outside (server, contacts). The title is plain text.
class WQuestion : public WDialog
{
    Q_OBJECT
public:
    WQuestion(const QIcon &icon, const QString &text, const QString &title, QWidget *parent = nullptr);

    static WQuestion *showQuestion(const QIcon &icon, const QString &text, const QString &title,
                                   QWidget *parent = nullptr);
};
