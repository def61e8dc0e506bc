// A contact's chat text: the input after its first byte, as UTF-8. The first byte says how
// it came (the HTML of a newer client, the compact text of an older one) and how the view
// shows shortcut pictures. The text is cleaned as a received text is, then parsed, laid
// out and painted as the chat does, by documents that stop the run when asked for any
// resource but a built-in picture or a name of the image cache: what the cleaning keeps
// must name nothing else, whatever the documents would make of it.
#include "chat/kchatmessage.h"
#include "chat/ktextdocument.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

class TrapDocument final : public KTextDocument
{
public:
    TrapDocument()
        : KTextDocument(false)
    { }

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != ImageResource || !isAllowedResource(name)) {
            std::fprintf(stderr, "the document was asked for resource %d \"%s\"\n", type,
                         name.toString().toUtf8().constData());
            std::abort();
        }
        return KTextDocument::loadResource(type, name);
    }
};

// Lays out and paints the whole text: painting reads every picture it shows.
void show(QTextDocument &doc)
{
    doc.setTextWidth(320);
    QImage canvas(320, 240, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    doc.drawContents(&painter);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Pictures and fonts need the GUI part of the toolkit; no display is at hand.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The toolkit's warnings on what a contact wrote (unknown colours and the like) tell nothing here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static int argc = 1;
    static char *argv[] = {const_cast<char *>("fuzz_chathtml"), nullptr};
    // Never destroyed: its fonts stay reachable instead of showing as leaks at exit.
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t how = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString html = how & 1 ? KChatMessage::cleanReceivedHtml(KChatMessage::compactTextToHtml(text))
                                 : KChatMessage::cleanReceivedHtml(text);
    {
        // What the check for an empty text and the compact text parse.
        TrapDocument doc;
        doc.setHtml(html);
        show(doc);
    }
    KChatMessage::htmlToCompactText(html, nullptr);
    {
        // The view: a header, then the body with its shortcut pictures as the setting says.
        TrapDocument view;
        QTextCursor cursor(&view);
        cursor.insertHtml(QStringLiteral("<span style=\"color:#808080; font-size:12pt;\">Bob (10:15) &gt; </span>"));
        cursor.insertHtml(KChatMessage::unwrapShortcutPictures(html, (how >> 1) % 3, nullptr));
        show(view);
    }
    return 0;
}
