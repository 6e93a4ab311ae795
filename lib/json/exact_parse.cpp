/*
 * Reads JSON text into Boost.JSON values, reading a real again from its own text where the
 * parser's value may be off, and bounds the memory one reading may take. parseExact drives a
 * basic_parser whose events go to ExactHandler, which stacks up the values and passes reals
 * through exactDouble. The stack and the values draw on one storage, whose allocations are counted
 * by a shared ParseAllowance that throws when its limit would be passed. The values keep that
 * storage, and through it the allowance, alive after the reading.
 */
#include "lib/json/exact_parse.h"

#include "lib/json/reader.h"

#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <string>

namespace json {

double exactDouble(std::string_view text, double fallback)
{
    // Plain decimals of up to 15 digits are already exact (the common case in
    // data frames); only longer mantissas and exponents need a second reading.
    int digits = 0;
    bool plain = true;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == 'e' || c == 'E')
            plain = false;
    }
    if (plain && digits <= 15)
        return fallback;
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // from_chars reports out-of-range (e.g. 1e999) instead of giving ±Inf; keep the parser's value then.
    return r.ec == std::errc() ? d : fallback;
}

namespace {

// Scalars and keys are pushed on st, and the end of a container folds its elements into one value.
// The callbacks return true to let the parser go on; an allowance that runs out ends the reading
// by exception instead.
class ExactHandler {
public:
    // st is declared before sp, so it copies storage before sp moves from it. Sharing the storage
    // makes the working stack count against the allowance too.
    explicit ExactHandler(boost::json::storage_ptr storage) : st(storage), sp(std::move(storage)) {}

    // basic_parser requires these four limits; the largest size_t turns them off, which leaves the
    // bound to the allowance.
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);

    boost::json::value_stack st;
    boost::json::storage_ptr sp;
    std::string number;

    bool on_document_begin(boost::json::error_code &)
    {
        // The constructor's storage serves the stack alone; without sp here the finished values
        // would come from the default storage and escape the allowance.
        st.reset(sp);
        return true;
    }
    bool on_document_end(boost::json::error_code &) { return true; }
    bool on_array_begin(boost::json::error_code &) { return true; }
    bool on_array_end(std::size_t n, boost::json::error_code &)
    {
        st.push_array(n);
        return true;
    }
    bool on_object_begin(boost::json::error_code &) { return true; }
    bool on_object_end(std::size_t n, boost::json::error_code &)
    {
        st.push_object(n);
        return true;
    }
    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        st.push_chars(s);
        return true;
    }
    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        st.push_string(s);
        return true;
    }
    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        st.push_chars(s);
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        st.push_key(s);
        return true;
    }
    bool on_number_part(boost::json::string_view s, boost::json::error_code &)
    {
        number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t v, boost::json::string_view, boost::json::error_code &)
    {
        // An integer needs no second reading, but pieces gathered for it must not run into the
        // next number's text.
        number.clear();
        st.push_int64(v);
        return true;
    }
    bool on_uint64(std::uint64_t v, boost::json::string_view, boost::json::error_code &)
    {
        number.clear();
        st.push_uint64(v);
        return true;
    }
    bool on_double(double v, boost::json::string_view s, boost::json::error_code &)
    {
        if (number.empty()) {
            st.push_double(exactDouble(std::string_view(s.data(), s.size()), v));
        } else {
            // s holds just the last piece here, so it is joined to the earlier ones before the
            // second reading.
            number.append(s.data(), s.size());
            st.push_double(exactDouble(number, v));
            number.clear();
        }
        return true;
    }
    bool on_bool(bool v, boost::json::error_code &)
    {
        st.push_bool(v);
        return true;
    }
    bool on_null(boost::json::error_code &)
    {
        st.push_null();
        return true;
    }
    bool on_comment_part(boost::json::string_view, boost::json::error_code &) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code &) { return true; }
};

} // namespace

void ParseAllowance::check(std::size_t bytes) const
{
    // The min keeps the unsigned subtraction from wrapping should m_used exceed m_limit. With a
    // limit of 100 and 90 used, 10 more pass and 11 throw.
    if (!m_lifted && bytes > m_limit - std::min(m_used, m_limit))
        throw ParseTooLarge(m_limit);
}

void ParseAllowance::take(std::size_t bytes)
{
    // Checking first leaves m_used unchanged when it throws. After lift() the count still goes on,
    // so giveBack() stays matched.
    check(bytes);
    m_used += bytes;
}

namespace {

// The memory of values read under an allowance.
class AllowanceResource final : public boost::json::memory_resource {
public:
    explicit AllowanceResource(std::shared_ptr<ParseAllowance> allowance) : m_allowance(std::move(allowance)) {}

private:
    // The reader does not always give back with the alignment it asked for
    // (a string's characters are asked for at 1 and given back at 16): any
    // alignment the plain operator new keeps goes through it, both ways.
    static bool overAligned(std::size_t alignment) { return alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__; }
    void *do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        // Counted before the memory is asked for, so a refusal leaves nothing to free.
        m_allowance->take(bytes);
        return overAligned(alignment) ? ::operator new(bytes, std::align_val_t(alignment)) : ::operator new(bytes);
    }
    void do_deallocate(void *p, std::size_t bytes, std::size_t alignment) override
    {
        // Has to choose by the same test as do_allocate: memory from the aligned new must go to
        // the aligned delete.
        if (overAligned(alignment))
            ::operator delete(p, std::align_val_t(alignment));
        else
            ::operator delete(p);
        m_allowance->giveBack(bytes);
    }
    bool do_is_equal(const boost::json::memory_resource &other) const noexcept override { return this == &other; }

    // Shared because values outlive the reading and still give back their bytes when freed.
    std::shared_ptr<ParseAllowance> m_allowance;
};

} // namespace

std::shared_ptr<ParseAllowance> ParseAllowance::make(std::size_t limit)
{
    return std::shared_ptr<ParseAllowance>(new ParseAllowance(limit));
}

boost::json::storage_ptr ParseAllowance::storage()
{
    return boost::json::make_shared_resource<AllowanceResource>(shared_from_this());
}

boost::json::value parseExact(std::string_view text, std::size_t maxBytes)
{
    const std::shared_ptr<ParseAllowance> allowance = maxBytes ? ParseAllowance::make(maxBytes) : nullptr;
    boost::json::storage_ptr storage = allowance ? allowance->storage() : boost::json::storage_ptr();
    boost::json::basic_parser<ExactHandler> parser(boost::json::parse_options{}, storage);
    boost::json::error_code ec;
    // false says that no more text follows, so a value cut short is reported as an error.
    const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (ec)
        throw JsonError({}, "not valid JSON (" + ec.message() + ")");
    // write_some stops after one complete value: anything but white space after it is an error.
    for (std::size_t i = used; i < text.size(); ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            throw JsonError({}, "not valid JSON (extra data after the value)");
    }
    boost::json::value value = parser.handler().st.release();
    if (allowance)
        allowance->lift();
    return value;
}

} // namespace json
