#pragma once
#include <QString>

class QWebEnginePage;

namespace TestWeb {

// The text a page shows, as the engine gives it, trimmed; empty when the engine did not
// answer within 10 s.
QString plainText(QWebEnginePage *page);

} // namespace TestWeb
