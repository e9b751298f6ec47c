/*
 * Matches text against a pattern with "*" wildcards in a single loop, without recursion or a
 * regular expression.
 */
#include "text_match.h"

bool wildcardMatch(const QString &textIn, const QString &patternIn, bool fold)
{
    const QString text = fold ? textIn.toCaseFolded() : textIn;
    const QString pattern = fold ? patternIn.toCaseFolded() : patternIn;
    // Greedy matching with one backtrack point: linear for the patterns filters use.
    qsizetype t = 0, p = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star >= 0) {
            // On a mismatch the last star takes one more character: "*ab" on "aab" fails at the
            // second "a", then restarts from there and matches.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}
