/*
 * Compiles JavaScript-style patterns with PCRE2 and runs them on UTF-16 text. compile() asks a
 * process-wide, mutex-guarded cache first and stores each new success there, so one immutable
 * RegExp may serve several threads. exec() needs a Subject, whose constructor repairs the text so
 * that matching can skip the UTF check. Match data and the limit marker are kept per thread, which
 * lets matches run in parallel without a lock.
 */
#include "lib/jsregex/js_regex.h"

#include <pcre2.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>

namespace jsregex {

namespace {

// Reset by exec() on entry and set when a limit stops the match, so it must be read before the
// next match on the same thread.
thread_local bool t_lastHitLimit = false;

// Holds the flag letters as given, so "gi" and "ig" make two entries for the same pattern.
struct CacheKey {
    QString pattern;
    QString flags;
    bool operator==(const CacheKey &) const = default;
};
struct CacheKeyHash {
    // The factor keeps the two hashes from cancelling out when pattern and flags are the same
    // text.
    size_t operator()(const CacheKey &k) const noexcept { return qHash(k.pattern) ^ (qHash(k.flags) * 31u); }
};

// A small LRU of compiled patterns. Dashboards carry few distinct patterns;
// the bound only protects against a stream of generated ones.
class Cache {
public:
    static constexpr size_t kCapacity = 512;

    std::shared_ptr<const RegExp> find(const CacheKey &key)
    {
        // Even a lookup changes the counters and the order, so it needs the exclusive lock.
        std::lock_guard lock(m_mutex);
        auto it = m_map.find(key);
        if (it == m_map.end()) {
            ++m_misses;
            return nullptr;
        }
        ++m_hits;
        // Moves the entry to the front as most recently used. Splicing keeps list iterators valid,
        // so the one stored in the map needs no update.
        m_order.splice(m_order.begin(), m_order, it->second.second);
        return it->second.first;
    }
    void insert(const CacheKey &key, std::shared_ptr<const RegExp> re)
    {
        std::lock_guard lock(m_mutex);
        // Two threads can miss on the same key and both compile it. The first entry stays; the
        // second caller keeps using its own object.
        if (m_map.count(key))
            return;
        m_order.push_front(key);
        m_map.emplace(key, std::make_pair(std::move(re), m_order.begin()));
        while (m_map.size() > kCapacity) {
            // The map entry goes first because its key is read from the list node that pop_back()
            // destroys. A RegExp still held elsewhere survives eviction through its shared_ptr.
            m_map.erase(m_order.back());
            m_order.pop_back();
        }
    }
    CacheStats stats()
    {
        std::lock_guard lock(m_mutex);
        return {qsizetype(m_map.size()), m_hits, m_misses};
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_map.clear();
        m_order.clear();
        m_hits = m_misses = 0;
    }

private:
    std::mutex m_mutex;
    std::list<CacheKey> m_order;
    std::unordered_map<CacheKey, std::pair<std::shared_ptr<const RegExp>, std::list<CacheKey>::iterator>,
                       CacheKeyHash>
        m_map;
    quint64 m_hits = 0;
    quint64 m_misses = 0;
};

Cache &cache()
{
    static Cache c;
    return c;
}

// The pointer is borrowed from s, which must stay alive and unchanged during the PCRE2 call.
PCRE2_SPTR16 units(const QString &s) { return reinterpret_cast<PCRE2_SPTR16>(s.utf16()); }

// Match data is reused per thread: one allocation instead of one per match.
pcre2_match_data_16 *matchData(uint32_t pairs)
{
    // The destructor frees the block when its thread ends.
    struct Holder {
        pcre2_match_data_16 *data = nullptr;
        uint32_t pairs = 0;
        ~Holder() { pcre2_match_data_free_16(data); }
    };
    thread_local Holder holder;
    // The block only grows, from a minimum of 16 pairs: a pattern with 3 groups needs 4 and gets
    // 16, and a later one with 20 groups forces a new block of 21. Each match overwrites the last,
    // so offsets must be copied out before the next.
    if (!holder.data || holder.pairs < pairs) {
        pcre2_match_data_free_16(holder.data);
        holder.pairs = std::max<uint32_t>(pairs, 16);
        holder.data = pcre2_match_data_create_16(holder.pairs, nullptr);
    }
    return holder.data;
}

QString errorText(int code)
{
    PCRE2_UCHAR16 buf[256];
    const int n = pcre2_get_error_message_16(code, buf, 256);
    return n > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(buf), n) : QStringLiteral("error %1").arg(code);
}

} // namespace

// Pointing at the matching field lets one test reject repeats: "gi" is accepted, "gg" and unknown
// letters give none, and no letters leave every flag false.
std::optional<Flags> Flags::parse(QStringView letters)
{
    Flags f;
    for (QChar c : letters) {
        bool *slot = nullptr;
        switch (c.unicode()) {
        case 'g': slot = &f.global; break;
        case 'i': slot = &f.ignoreCase; break;
        case 'm': slot = &f.multiline; break;
        case 's': slot = &f.dotAll; break;
        case 'y': slot = &f.sticky; break;
        case 'u': slot = &f.unicode; break;
        case 'd': slot = &f.hasIndices; break;
        default: return std::nullopt;
        }
        if (*slot)
            return std::nullopt;
        *slot = true;
    }
    return f;
}

QString wellFormedUtf16(QString text)
{
    if (QStringView(text).isValidUtf16())
        return text;
    // data() detaches shared storage, so the caller's string is not altered.
    QChar *c = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A proper pair is stepped over as a whole; any other surrogate, including a high one at
        // the very end, is replaced unit for unit, so the length stays the same.
        if (c[i].isHighSurrogate() && i + 1 < n && c[i + 1].isLowSurrogate())
            ++i;
        else if (c[i].isSurrogate())
            c[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

Subject::Subject(QString text) : m_text(wellFormedUtf16(std::move(text))) {}

// subject must be the text that was matched, since groups hold only offsets: a group from 2 to 5
// yields the three units starting at 2.
QString Match::captured(const QString &subject, int group) const
{
    if (group < 0 || size_t(group) >= groups.size() || !groups[group].matched())
        return QString();
    return subject.mid(groups[group].start, groups[group].end - groups[group].start);
}

// Takes ownership of code, which the destructor frees together with the match context built here.
RegExp::RegExp(QString pattern, Flags flags, void *code, int captureCount)
    : m_pattern(std::move(pattern)), m_flags(flags), m_code(code), m_captureCount(captureCount)
{
    pcre2_match_context_16 *mctx = pcre2_match_context_create_16(nullptr);
    pcre2_set_match_limit_16(mctx, kMatchLimit);
    pcre2_set_depth_limit_16(mctx, kDepthLimit);
    m_matchContext = mctx;
}

RegExp::~RegExp()
{
    pcre2_match_context_free_16(static_cast<pcre2_match_context_16 *>(m_matchContext));
    pcre2_code_free_16(static_cast<pcre2_code_16 *>(m_code));
}

std::shared_ptr<const RegExp> RegExp::compile(const QString &pattern, const QString &flagLetters, QString *error)
{
    const CacheKey key{pattern, flagLetters};
    // A hit returns before *error is touched. Failures are not cached, so a bad pattern is
    // compiled again on each call.
    if (auto hit = cache().find(key))
        return hit;

    const auto flags = Flags::parse(flagLetters);
    if (!flags) {
        if (error)
            *error = QStringLiteral("Invalid flags supplied to RegExp constructor '%1'").arg(flagLetters);
        return nullptr;
    }

    // JavaScript semantics: \u/\x escapes, unset back-references match empty,
    // $ only at the very end, [] and [^] as empty and any-character classes.
    // Subjects reach PCRE2 well-formed (see Subject), so no invalid-UTF mode:
    // that mode re-checks the rest of the subject on every match.
    uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY |
                       PCRE2_ALLOW_EMPTY_CLASS;
    // Only i, m and s change how the pattern is compiled; y takes effect in exec(), and UTF mode
    // is on with or without u.
    if (flags->ignoreCase)
        options |= PCRE2_CASELESS;
    if (flags->multiline)
        options |= PCRE2_MULTILINE;
    if (flags->dotAll)
        options |= PCRE2_DOTALL;

    pcre2_compile_context_16 *ctx = pcre2_compile_context_create_16(nullptr);
    pcre2_set_compile_extra_options_16(ctx, PCRE2_EXTRA_ALT_BSUX);
    // Makes CR, LF and CRLF all count as line breaks for the dot and for multiline anchors.
    pcre2_set_newline_16(ctx, PCRE2_NEWLINE_ANYCRLF);
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code_16 *compiled = pcre2_compile_16(units(pattern), PCRE2_SIZE(pattern.size()), options, &code, &offset, ctx);
    pcre2_compile_context_free_16(ctx);
    if (!compiled) {
        if (error)
            *error = QStringLiteral("Invalid regular expression: /%1/: %2 at offset %3")
                         .arg(pattern, errorText(code))
                         .arg(qulonglong(offset));
        return nullptr;
    }
    uint32_t count = 0;
    pcre2_pattern_info_16(compiled, PCRE2_INFO_CAPTURECOUNT, &count);
    // The constructor is private, so std::make_shared could not reach it. From here on the RegExp
    // owns the compiled code.
    std::shared_ptr<const RegExp> re(new RegExp(pattern, *flags, compiled, int(count)));
    cache().insert(key, re);
    return re;
}

bool RegExp::lastHitLimit() { return t_lastHitLimit; }

std::optional<Match> RegExp::exec(const Subject &prepared, qsizetype from) const
{
    t_lastHitLimit = false;
    const QString &subject = prepared.text();
    // A start equal to the length is allowed, because an empty match can still occur at the very
    // end.
    if (from < 0 || from > subject.size())
        return std::nullopt;
    auto *code = static_cast<pcre2_code_16 *>(m_code);
    pcre2_match_data_16 *md = matchData(uint32_t(m_captureCount) + 1);
    // Skipping the UTF check relies on Subject having repaired the text. With the sticky flag a
    // match must begin exactly at from.
    const uint32_t options = PCRE2_NO_UTF_CHECK | (m_flags.sticky ? PCRE2_ANCHORED : 0);
    const int rc = pcre2_match_16(code, units(subject), PCRE2_SIZE(subject.size()), PCRE2_SIZE(from), options,
                                  md, static_cast<pcre2_match_context_16 *>(m_matchContext));
    std::optional<Match> result;
    if (rc > 0) {
        Match m;
        m.groups.resize(size_t(m_captureCount) + 1);
        const PCRE2_SIZE *ov = pcre2_get_ovector_pointer_16(md);
        // rc is one more than the highest group that matched, so later groups keep their unset
        // default. For (a)|(b) on "a" rc is 2 and group 2 stays unset; on "b" rc is 3 and group 1
        // is skipped by the PCRE2_UNSET test.
        for (int g = 0; g <= m_captureCount && g < rc; ++g) {
            if (ov[2 * g] != PCRE2_UNSET)
                m.groups[g] = {qsizetype(ov[2 * g]), qsizetype(ov[2 * g + 1])};
        }
        result = std::move(m);
    } else if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT) {
        t_lastHitLimit = true;
    }
    return result;
}

std::optional<SlashPattern> parseSlashPattern(const QString &text)
{
    if (!text.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // Compiled once and held here, so clearCache() does not affect it. The body is lazy but must
    // be followed by valid flags up to the end: "/a/b/gi" gives body "a/b" and flags "gi", while
    // "/a/mg" gives none because the letters are out of order.
    static const auto form = RegExp::compile(QStringLiteral("^/(.*?)/(g?i?m?y?s?)$"));
    const auto m = form->exec(text);
    if (!m)
        return std::nullopt;
    return SlashPattern{m->captured(text, 1), m->captured(text, 2)};
}

CacheStats cacheStats() { return cache().stats(); }
void clearCache() { cache().clear(); }

} // namespace jsregex
