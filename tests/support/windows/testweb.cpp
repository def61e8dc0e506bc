#include "testweb.h"
#include "spin.h"

#include <QTest>
#include <QWebEnginePage>

namespace TestWeb {

QString plainText(QWebEnginePage *page)
{
    QString text;
    bool done = false;
    page->toPlainText([&](const QString &result) {
        text = result;
        done = true;
    });
    if (!QTest::qWaitFor([&done] { return done; }, TestWait::ceiling()))
        return QString();
    return text.trimmed();
}

} // namespace TestWeb
