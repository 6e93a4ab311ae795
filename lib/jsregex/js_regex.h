#pragma once

// ECMAScript-style regular expressions on PCRE2-16, for patterns that come from
// dashboards (value mappings, field matchers). Subjects are QStrings, so offsets
// are UTF-16 code units as in JavaScript. Every match runs under a match limit:
// a pattern that backtracks without end gives "no match" instead of freezing
// the client. Compiled patterns are cached by (pattern, flags).
//
// Subjects are checked for well-formed UTF-16 once (lone surrogates become
// U+FFFD, which keeps every offset) and matched without PCRE2's own check, so
// a loop of matches over one Subject stays linear in its length.

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace jsregex {

// The flag letters of a JavaScript regular expression literal.
struct Flags {
    bool global = false;     // g: replace or search every match (the caller loops)
    bool ignoreCase = false; // i
    bool multiline = false;  // m: ^ and $ at line breaks
    bool dotAll = false;     // s: . matches line breaks
    bool sticky = false;     // y: accepted; anchoring is the caller's business
    bool unicode = false;    // u
    bool hasIndices = false; // d

    // Parses flag letters as the RegExp constructor does: each known letter at most once.
    static std::optional<Flags> parse(QStringView letters);
    bool operator==(const Flags &) const = default;
};

// One successful match. Group 0 is the whole match; a group that took no part is unset.
struct Match {
    struct Group {
        qsizetype start = -1;
        qsizetype end = -1;
        bool matched() const { return start >= 0; }
    };
    std::vector<Group> groups;

    qsizetype start() const { return groups[0].start; }
    qsizetype end() const { return groups[0].end; }
    // The group's text, empty when the group is unset or out of range.
    QString captured(const QString &subject, int group) const;
};

// A text prepared for matching. Build it once and match it many times.
class Subject {
public:
    explicit Subject(QString text);
    const QString &text() const { return m_text; }
    qsizetype size() const { return m_text.size(); }

private:
    QString m_text;
};

// The text with every lone surrogate replaced by U+FFFD (the same text, not a
// copy, when there is none).
QString wellFormedUtf16(QString text);

class RegExp {
public:
    // Compiles (or takes from the cache) a pattern body with flag letters.
    // Returns nullptr for a bad pattern or bad flags and puts the reason in *error.
    static std::shared_ptr<const RegExp> compile(const QString &pattern, const QString &flags = QString(),
                                                 QString *error = nullptr);

    ~RegExp();
    RegExp(const RegExp &) = delete;
    RegExp &operator=(const RegExp &) = delete;

    const QString &pattern() const { return m_pattern; }
    const Flags &flags() const { return m_flags; }
    int captureCount() const { return m_captureCount; }

    // The first match at or after `from`; none when there is no match or the
    // match limit was reached (a runaway pattern counts as not matching).
    std::optional<Match> exec(const Subject &subject, qsizetype from = 0) const;
    // For one match on a text; prepares the text each time, so loops take a Subject.
    std::optional<Match> exec(const QString &subject, qsizetype from = 0) const
    {
        return exec(Subject(subject), from);
    }
    bool test(const QString &subject) const { return exec(subject).has_value(); }
    // Whether the last exec() on this thread stopped at the match limit (for tests and logs).
    static bool lastHitLimit();

    // Limit on backtracking steps per match.
    static constexpr unsigned kMatchLimit = 200000;
    static constexpr unsigned kDepthLimit = 10000;

private:
    RegExp(QString pattern, Flags flags, void *code, int captureCount);

    QString m_pattern;
    Flags m_flags;
    void *m_code;         // pcre2_code_16
    void *m_matchContext; // pcre2_match_context_16 with the limits, read-only once built
    int m_captureCount;
};

// A pattern written as "/body/flags" with the flags letters "g?i?m?y?s?" in that
// order; none when the text does not have that form.
struct SlashPattern {
    QString body;
    QString flags;
};
std::optional<SlashPattern> parseSlashPattern(const QString &text);

// Cache statistics, for tests and diagnostics.
struct CacheStats {
    qsizetype size = 0;
    quint64 hits = 0;
    quint64 misses = 0;
};
CacheStats cacheStats();
void clearCache();

} // namespace jsregex
