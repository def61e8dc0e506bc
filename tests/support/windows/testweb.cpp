#include "testweb.h"
#include "spin.h"

#include <QTest>
#include <QWebEnginePage>

#include <memory>
#include <optional>

namespace TestWeb {

QString plainText(QWebEnginePage *page)
{
    // Shared with the callback, not on this frame: an answer that comes after the wait
    // gave up (or when the page goes) must not write into a frame that has returned.
    auto answer = std::make_shared<std::optional<QString>>();
    page->toPlainText([answer](const QString &result) { *answer = result; });
    if (!QTest::qWaitFor([&answer] { return answer->has_value(); }, TestWait::ceiling()))
        return QString();
    return answer->value().trimmed();
}

} // namespace TestWeb
