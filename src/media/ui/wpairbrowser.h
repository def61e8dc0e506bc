#pragma once
#include <QString>

class QWidget;
class WQuestion;

// The question asked when a browser on this computer asks to be let into the private area:
// it shows the code that browser's page shows, so that the user lets in only the browser
// they opened themselves.
class WPairBrowser
{
public:
    // Not shown; No is the default answer.
    static WQuestion *createQuestion(const QString &code, QWidget *parent);
};
