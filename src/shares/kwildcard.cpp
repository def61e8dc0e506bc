/*
 * Turns a filter text into token lists once, then tests names against them. The constructor splits
 * the text and passes each part to parse(), which fills a token list and a table of sets;
 * matches() tries the lists in order until matchesOne() finds one that takes the whole name. A set
 * token holds just an index into mSets, which the alternatives share, so the lists and the table
 * have to change together. Both sides are compared as whole code points.
 */
#include "shares/kwildcard.h"

#include <QChar>

namespace {

// Folding a single code point gives a single code point, so a folded literal still stands for
// exactly one character of the name.
char32_t fold(char32_t c)
{
    return QChar::toCaseFolded(c);
}

// With UTF-16 units a "?" would take half of a surrogate pair; as code points it takes the whole
// character.
std::vector<char32_t> codePoints(const QString &text)
{
    const QList<uint> ucs4 = text.toUcs4();
    return std::vector<char32_t>(ucs4.cbegin(), ucs4.cend());
}

} // namespace

KWildcard::KWildcard(const QString &filter)
{
    // "*.jpg *.png" gives two parts, while "my file;*.txt" keeps its space, since a ";" is
    // present.
    const QChar separator = !filter.contains(u';') && filter.contains(u' ') ? QChar(u' ') : QChar(u';');
    const QStringList parts = filter.split(separator);
    for (const QString &part : parts) {
        TAlternative tokens;
        // parse() works on a copy of the table, so a refused part leaves no sets behind. An empty
        // part parses to no tokens and then matches just an empty name.
        std::vector<TSet> sets = mSets;
        if (!parse(part.trimmed(), &tokens, &sets))
            continue;
        mSets = std::move(sets);
        mAlternatives.push_back(std::move(tokens));
    }
}

bool KWildcard::parse(const QString &text, TAlternative *tokens, std::vector<TSet> *sets)
{
    const std::vector<char32_t> chars = codePoints(text);
    const size_t n = chars.size();
    for (size_t i = 0; i < n; ++i) {
        TToken token;
        const char32_t c = chars[i];
        if (c == U'*') {
            // Runs of stars are one star.
            if (!tokens->empty() && tokens->back().kind == TToken::AnyRun)
                continue;
            token.kind = TToken::AnyRun;
        } else if (c == U'?') {
            token.kind = TToken::AnyOne;
        } else if (c == U'[') {
            token.kind = TToken::Set;
            size_t j = i + 1;
            if (j < n && (chars[j] == U'!' || chars[j] == U'^')) {
                token.negated = true;
                ++j;
            }
            // A "]" first in the set is one of its characters.
            const size_t first = j;
            while (j < n && (chars[j] != U']' || j == first))
                ++j;
            if (j >= n)
                return false;
            TSet set;
            for (size_t k = first; k < j; ++k) {
                // "[a-c]" gives the range a to c. In "[a-]" nothing follows the dash before the
                // "]", so it gives the two characters "a" and "-".
                if (k + 2 < j && chars[k + 1] == U'-') {
                    if (chars[k] > chars[k + 2])
                        return false;
                    set.emplace_back(chars[k], chars[k + 2]);
                    k += 2;
                } else {
                    set.emplace_back(chars[k], chars[k]);
                }
            }
            // Read before the push, the size is the index that the new set will have.
            token.value = char32_t(sets->size());
            sets->push_back(std::move(set));
            // Leaves i on the "]", which the loop's own step then passes.
            i = j;
        } else {
            token.value = fold(c);
        }
        tokens->push_back(token);
    }
    return true;
}

bool KWildcard::inSet(const TToken &token, char32_t c) const
{
    // This has to come before the negation below, or "[!a]" would take a "/".
    if (c == U'/')
        return false;
    const TSet &set = mSets[token.value];
    // Ranges are kept as written, so the character is tried in its other cases instead: "b" falls
    // in "[A-C]" through its upper case.
    const char32_t variants[] = {c, fold(c), QChar::toLower(c), QChar::toUpper(c)};
    bool found = false;
    for (const auto &range : set) {
        for (char32_t v : variants) {
            if (v >= range.first && v <= range.second) {
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    return found != token.negated;
}

bool KWildcard::matchesOne(const TAlternative &tokens, const std::vector<char32_t> &name) const
{
    // Greedy with one resume point: every token but the star takes exactly one character,
    // so on a mismatch only the last star needs to take one more. Each resume moves the
    // star's start forward, which bounds the work by name length times token count.
    size_t t = 0;
    size_t s = 0;
    // The largest size_t means that no star has been met yet. For "*ab" against "aab", the "b"
    // fails at the second "a"; the star then takes the first "a" and "ab" fits the rest.
    size_t starToken = size_t(-1);
    size_t starName = 0;
    const auto takes = [&](const TToken &token, char32_t c) {
        switch (token.kind) {
        case TToken::Literal: return fold(c) == token.value;
        case TToken::AnyOne: return c != U'/';
        case TToken::Set: return inSet(token, c);
        case TToken::AnyRun: return false;
        }
        return false;
    };
    while (s < name.size()) {
        if (t < tokens.size() && tokens[t].kind == TToken::AnyRun) {
            starToken = t++;
            starName = s;
        } else if (t < tokens.size() && takes(tokens[t], name[s])) {
            ++t;
            ++s;
        } else if (starToken != size_t(-1) && name[starName] != U'/') {
            // The star takes one more character and the rest is tried again after it.
            t = starToken + 1;
            s = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over may stand for nothing, so "ab*" matches "ab". Other tokens left over mean
    // that the name was too short.
    while (t < tokens.size() && tokens[t].kind == TToken::AnyRun)
        ++t;
    return t == tokens.size();
}

bool KWildcard::matches(const QString &name) const
{
    if (mAlternatives.empty())
        return false;
    const std::vector<char32_t> chars = codePoints(name);
    for (const TAlternative &tokens : mAlternatives) {
        if (matchesOne(tokens, chars))
            return true;
    }
    return false;
}
