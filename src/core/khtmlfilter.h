#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// Rich text that someone else wrote, reduced to an allow-list: only the elements and
// attributes a policy names come through, with values checked one by one. Everything
// else goes: unknown elements keep their text, scripts, styles, heads and the like lose
// it too. No background attribute, style sheet or url() survives, so whatever shows the
// result has nothing to fetch but the pictures and links the policy's checks returned.
class KHtmlFilter
{
public:
    struct TPolicy
    {
        // Each kept element with the attributes it keeps. "style" keeps the properties
        // below with plain values; "href" and "src" pass the checks below; "width" and
        // "height" keep digits; "title" and "alt" keep text; "align" and "dir" their words.
        QHash<QString, QStringList> elements;
        QStringList styleProperties;
        // A link target as kept, or an empty string: the link keeps its text only.
        std::function<QString(const QString &)> href;
        // A picture name as kept, or an empty string: the picture goes.
        std::function<QString(const QString &)> image;
    };

    // Deeper elements are written as their text only.
    static constexpr int MaxDepth = 64;
    // Longest kept value of a style property, and of a title or alt text.
    static constexpr int MaxStyleValue = 128;
    static constexpr int MaxText = 256;

    static QString filter(const QString &html, const TPolicy &policy);
    // The kept declarations of a style value ("name:value;" joined by blanks).
    static QString safeStyle(const QString &style, const QStringList &properties);
};
