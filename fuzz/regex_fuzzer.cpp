// Patterns from dashboards (value mappings, field matchers) compiled and run
// under the match limit. Input: the flag letters on the first line (a "!"
// among them: the subject is raw UTF-16, unpaired surrogates and all), the
// pattern on the second, the subject after it.

#include "fuzz/fuzz_input.h"
#include "lib/jsregex/js_regex.h"

namespace {

using vo::fuzz::require;

// Longer subjects meet a known slow check of invalid UTF-16 in the matcher;
// until that is fixed they would only report it again.
constexpr std::size_t kMaxSubjectBytes = 4096;

void checkMatch(const jsregex::RegExp &re, const QString &subject, qsizetype from, const jsregex::Match &m)
{
    require(m.groups.size() == std::size_t(re.captureCount()) + 1, "one slot per group", re.pattern());
    require(m.groups[0].matched(), "the whole match is set", re.pattern());
    require(m.start() <= m.end() && m.end() <= subject.size(), "the match lies in the subject", re.pattern());
    // A look-behind may reach back before the start, but the match itself may not.
    require(m.start() >= from, "the match starts at or after the start", re.pattern());
    for (std::size_t g = 0; g < m.groups.size(); ++g) {
        const auto &group = m.groups[g];
        if (!group.matched())
            continue;
        require(group.start >= 0 && group.end <= subject.size(), "groups lie in the subject", re.pattern());
        m.captured(subject, int(g));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vo::fuzz::quietQt();
    vo::fuzz::Lines lines(vo::fuzz::bytes(data, size));
    QString flags = vo::fuzz::utf8(lines.next());
    const QString pattern = vo::fuzz::utf8(lines.next());
    const std::string_view rest = lines.rest().substr(0, kMaxSubjectBytes);
    const bool rawSubject = flags.contains(QLatin1Char('!'));
    flags.remove(QLatin1Char('!'));
    const QString subject = rawSubject ? vo::fuzz::utf16(rest) : vo::fuzz::utf8(rest);

    if (const auto slash = jsregex::parseSlashPattern(pattern))
        jsregex::RegExp::compile(slash->body, slash->flags);

    QString error;
    const auto re = jsregex::RegExp::compile(pattern, flags, &error);
    if (!re) {
        require(!error.isEmpty(), "a refused pattern says why", pattern);
        return 0;
    }
    require(re->pattern() == pattern, "the pattern is kept", pattern);
    require(jsregex::RegExp::compile(pattern, flags) == re, "compiled patterns are cached", pattern);

    // Every match as a global search finds it: each starts where the last ended.
    qsizetype from = 0;
    for (int n = 0; n < 16 && from <= subject.size(); ++n) {
        const auto m = re->exec(subject, from);
        if (!m)
            break;
        checkMatch(*re, subject, from, *m);
        from = m->end() > m->start() ? m->end() : m->end() + 1;
    }
    re->exec(subject, subject.size() / 2);
    re->exec(subject, subject.size());
    require(!re->exec(subject, subject.size() + 1), "no match past the end");
    return 0;
}
