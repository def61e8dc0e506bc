/*
 * Builds the pairing question as rich text, with the code in large bold type so that it is easy to
 * compare.
 */
#include "media/ui/wpairbrowser.h"

#include "widgets/wquestion.h"

#include <QCoreApplication>
#include <QIcon>

WQuestion *WPairBrowser::createQuestion(const QString &code, QWidget *parent)
{
    // The code is escaped before it joins the markup, so it shows exactly as it is.
    const QString text = QCoreApplication::translate("WPairBrowser", "Open your private area in this browser?")
        + QStringLiteral("<p>")
        + QCoreApplication::translate("WPairBrowser", "Answer Yes only if the browser you just opened shows this code:")
        + QStringLiteral("</p><p style=\"font-size:x-large\"><b>") + code.toHtmlEscaped() + QStringLiteral("</b></p>");
    return new WQuestion(QIcon(), text, QCoreApplication::translate("WPairBrowser", "Private area"), parent);
}
