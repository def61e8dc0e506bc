#pragma once
#include <QList>
#include <QString>

#include <vector>

// A file-name filter read by the desktop's wildcard rules: alternatives separated by ";"
// (by spaces when there is no ";"), each matched against the whole name without case.
// "*" stands for any run of characters, "?" for one, "[...]" for one of a set (ranges
// with "-", "[!...]" or "[^...]" for the complement); "*", "?" and sets never take a
// "/". An alternative whose set is not closed, or holds a range backwards, matches
// nothing. Filters come from peers, so matching takes time in proportion to the name's
// length times the filter's, whatever either holds: nothing backtracks.
class KWildcard
{
public:
    explicit KWildcard(const QString &filter = QString());

    bool matches(const QString &name) const;
    // The alternatives that can match something.
    int alternativeCount() const { return int(mAlternatives.size()); }

private:
    struct TToken
    {
        enum EKind : quint8 {
            Literal,
            AnyOne,
            AnyRun,
            Set
        };
        EKind kind = Literal;
        bool negated = false;
        // The folded character of a literal; the set's index for a set.
        char32_t value = 0;
    };
    using TAlternative = std::vector<TToken>;
    // Inclusive ranges as written (a single character is a range of one).
    using TSet = std::vector<std::pair<char32_t, char32_t>>;

    static bool parse(const QString &text, TAlternative *tokens, std::vector<TSet> *sets);
    bool matchesOne(const TAlternative &tokens, const std::vector<char32_t> &name) const;
    bool inSet(const TToken &token, char32_t c) const;

    std::vector<TAlternative> mAlternatives;
    std::vector<TSet> mSets;
};
