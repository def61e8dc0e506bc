#pragma once
#include <QWidget>

class QMessageBox;

// The question the player launcher asks when no player for AVI, DivX and MKV video is
// installed (the logic asks it through its prompts); it gives the texts their context.
class WDivxPlayer : public QWidget
{
    Q_OBJECT
public:
    // The question box, not shown: Yes and No, Yes the default.
    static QMessageBox *createQuestion(QWidget *parent);
    // Modal: true when the user wants the page on installing a player.
    static bool askInstall(QWidget *parent);
    // The box that says a player was not found or not started, not shown: Close only.
    static QMessageBox *createPlayerMessage(const QString &text, QWidget *parent);
};
