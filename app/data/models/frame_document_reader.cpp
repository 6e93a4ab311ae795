#include "app/data/models/frame_document_reader.h"

#include "app/data/models/column_marker.h"
#include "app/data/models/document_blocks.h"
#include "app/data/models/typed_column.h"
#include "app/data/models/values_scanner.h"

#include "lib/json/exact_parse.h"
#include "lib/json/reader.h"

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <memory>
#include <string>

namespace vo::frame_reading {

namespace {

// Nesting limit of a document, containers counted.
constexpr int kMaxDepth = 64;

// Streaming handler: builds the document as JSON except for frame value
// arrays, which go straight into column builders.
class FrameHandler {
public:
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);

    // The document's values are built in `document`, the parser's stacks and
    // values nested in a column in `storage`; what goes into columns is taken
    // from `allowance`. Of the top object only the members named in `keep`
    // are built (all of them when it is empty); the others are read past.
    FrameHandler(boost::json::storage_ptr storage, boost::json::storage_ptr document,
                 json::ParseAllowance *allowance, std::vector<std::string_view> keep)
        : m_st(storage), m_nested(storage), m_storage(std::move(storage)), m_document(std::move(document)),
          m_allowance(allowance), m_keep(std::move(keep))
    {}

    boost::json::value release() { return m_st.release(); }
    std::vector<Column> takeColumns() { return std::move(m_columns); }

    // Whether the last thing parsed is a frame's "values" key whose closing
    // quote is at `quote`, with room under the depth limit for its columns.
    bool atValuesKey(const char *quote) const
    {
        return !m_skipping && !m_inColumn && m_keyEnd == quote && m_lastKey == "values" && !m_stack.empty() &&
               m_stack.back().role == Role::Data && m_stack.size() + 2 <= static_cast<std::size_t>(kMaxDepth);
    }

    // Columns read ahead of the parser; it is then given an empty array in
    // their place, which stands for them.
    void injectColumns(std::vector<Column> columns)
    {
        m_injected = std::move(columns);
        m_injecting = true;
    }

    bool on_document_begin(boost::json::error_code &)
    {
        m_st.reset(m_document);
        return true;
    }
    bool on_document_end(boost::json::error_code &) { return true; }

    bool on_array_begin(boost::json::error_code &)
    {
        if (m_skipping)
            return skipInto();
        if (m_inColumn)
            return beginNested();
        const Role role = childRole(/*isObject=*/false);
        if (role == Role::Column) {
            m_inColumn = true;
            return true;
        }
        m_stack.push_back({role, false});
        return true;
    }

    bool on_array_end(std::size_t n, boost::json::error_code &)
    {
        if (m_skipping)
            return skipOut();
        if (m_inColumn) {
            if (m_nestedDepth > 0) {
                m_nested.push_array(n);
                return endNested();
            }
            m_inColumn = false;
            takeCells();
            m_columns.push_back(m_column.finish());
            m_st.push_double(columnMarker(m_columns.size() - 1));
            return true;
        }
        if (m_injecting && m_stack.back().role == Role::Values) {
            m_injecting = false;
            for (auto &column : m_injected) {
                m_columns.push_back(std::move(column));
                m_st.push_double(columnMarker(m_columns.size() - 1));
            }
            n = m_injected.size();
            m_injected.clear();
        }
        m_stack.pop_back();
        m_st.push_array(n);
        return true;
    }

    bool on_object_begin(boost::json::error_code &)
    {
        if (m_skipping)
            return skipInto();
        if (m_inColumn)
            return beginNested();
        m_stack.push_back({childRole(/*isObject=*/true), true});
        return true;
    }

    bool on_object_end(std::size_t n, boost::json::error_code &)
    {
        if (m_skipping)
            return skipOut();
        if (m_inColumn) {
            m_nested.push_object(n);
            return endNested();
        }
        if (m_stack.size() == 1)
            n -= m_topSkipped; // the members read past were never built
        m_stack.pop_back();
        m_st.push_object(n);
        return true;
    }

    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        if (m_skipping)
            return true;
        if (!m_inColumn)
            m_st.push_chars(s);
        else if (m_nestedDepth > 0)
            m_nested.push_chars(s);
        else
            m_text.append(s.data(), s.size());
        return true;
    }

    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        if (m_skipping)
            return skipScalar();
        if (!m_inColumn) {
            m_st.push_string(s);
        } else if (m_nestedDepth > 0) {
            m_nested.push_string(s);
        } else if (m_text.empty()) {
            take(textCost(s.size()));
            m_column.appendString(std::string_view(s.data(), s.size()));
        } else {
            m_text.append(s.data(), s.size());
            take(textCost(m_text.size()));
            m_column.appendString(std::string_view(m_text));
            m_text.clear();
        }
        return true;
    }

    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        if (m_skipping)
            return true;
        if (m_inColumn) {
            m_nested.push_chars(s);
        } else if (choosingTopMembers()) {
            m_key.append(s.data(), s.size()); // built, if at all, once the whole key is known
        } else {
            m_st.push_chars(s);
            m_key.append(s.data(), s.size());
        }
        return true;
    }

    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code &)
    {
        if (m_skipping)
            return true;
        if (m_inColumn) {
            m_nested.push_key(s);
        } else if (choosingTopMembers()) {
            m_key.append(s.data(), s.size());
            if (std::find(m_keep.begin(), m_keep.end(), std::string_view(m_key)) == m_keep.end()) {
                m_skipping = true; // its value is read past
                m_skipDepth = 0;
                ++m_topSkipped;
            } else {
                m_st.push_key(m_key);
                m_lastKey.swap(m_key);
                m_keyEnd = s.data() + s.size();
            }
            m_key.clear();
        } else {
            m_st.push_key(s);
            m_key.append(s.data(), s.size());
            m_lastKey.swap(m_key);
            m_key.clear();
            m_keyEnd = s.data() + s.size();
        }
        return true;
    }

    bool on_number_part(boost::json::string_view s, boost::json::error_code &)
    {
        m_number.append(s.data(), s.size());
        return true;
    }

    bool on_int64(std::int64_t v, boost::json::string_view, boost::json::error_code &)
    {
        m_number.clear();
        if (m_skipping)
            return skipScalar();
        if (!m_inColumn)
            m_st.push_int64(v);
        else if (m_nestedDepth > 0)
            m_nested.push_int64(v);
        else {
            takeCell();
            m_column.appendInt64(v);
        }
        return true;
    }

    bool on_uint64(std::uint64_t v, boost::json::string_view, boost::json::error_code &)
    {
        m_number.clear();
        if (m_skipping)
            return skipScalar();
        if (!m_inColumn)
            m_st.push_uint64(v);
        else if (m_nestedDepth > 0)
            m_nested.push_uint64(v);
        else {
            takeCell();
            m_column.appendUInt64(v);
        }
        return true;
    }

    bool on_double(double v, boost::json::string_view s, boost::json::error_code &)
    {
        if (m_number.empty()) {
            v = json::exactDouble(std::string_view(s.data(), s.size()), v);
        } else {
            m_number.append(s.data(), s.size());
            v = json::exactDouble(m_number, v);
        }
        m_number.clear();
        if (m_skipping)
            return skipScalar();
        if (!m_inColumn)
            m_st.push_double(v);
        else if (m_nestedDepth > 0)
            m_nested.push_double(v);
        else {
            takeCell();
            m_column.appendDouble(v);
        }
        return true;
    }

    bool on_bool(bool v, boost::json::error_code &)
    {
        if (m_skipping)
            return skipScalar();
        if (!m_inColumn)
            m_st.push_bool(v);
        else if (m_nestedDepth > 0)
            m_nested.push_bool(v);
        else {
            takeCell();
            m_column.appendBool(v);
        }
        return true;
    }

    bool on_null(boost::json::error_code &)
    {
        if (m_skipping)
            return skipScalar();
        if (!m_inColumn)
            m_st.push_null();
        else if (m_nestedDepth > 0)
            m_nested.push_null();
        else {
            takeCell();
            m_column.appendNull();
        }
        return true;
    }

    bool on_comment_part(boost::json::string_view, boost::json::error_code &) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code &) { return true; }

private:
    // Where a container sits: "frames"[i]."data"."values"[j] is a column.
    enum class Role : std::uint8_t { Other, FramesArray, Frame, Data, Values, Column };

    Role childRole(bool isObject) const
    {
        if (m_stack.empty())
            return Role::Other;
        const Role parent = m_stack.back().role;
        if (m_stack.back().isObject) {
            if (!isObject && m_lastKey == "frames")
                return Role::FramesArray;
            if (isObject && parent == Role::Frame && m_lastKey == "data")
                return Role::Data;
            if (!isObject && parent == Role::Data && m_lastKey == "values")
                return Role::Values;
            return Role::Other;
        }
        if (isObject && parent == Role::FramesArray)
            return Role::Frame;
        if (!isObject && parent == Role::Values)
            return Role::Column;
        return Role::Other;
    }

    bool beginNested()
    {
        if (m_nestedDepth++ == 0)
            m_nested.reset(m_storage);
        return true;
    }

    // Directly inside the top object, with members to choose from.
    bool choosingTopMembers() const
    {
        return !m_keep.empty() && m_stack.size() == 1 && m_stack.front().isObject;
    }

    // A member read past: its containers are followed to their end, nothing is built.
    bool skipInto()
    {
        ++m_skipDepth;
        return true;
    }
    bool skipOut()
    {
        if (--m_skipDepth == 0)
            m_skipping = false;
        return true;
    }
    bool skipScalar()
    {
        if (m_skipDepth == 0)
            m_skipping = false;
        return true;
    }

    void take(std::size_t bytes)
    {
        if (m_allowance)
            m_allowance->take(bytes);
    }
    // Cells are taken in blocks, and what is left of a column as it ends.
    void takeCell()
    {
        if (++m_cells == kValuesPerCheck) [[unlikely]]
            takeCells();
    }
    void takeCells()
    {
        take(m_cells * kCellBytes);
        m_cells = 0;
    }

    bool endNested()
    {
        if (--m_nestedDepth == 0)
            m_column.appendJson(m_nested.release());
        return true;
    }

    boost::json::value_stack m_st;
    boost::json::value_stack m_nested;
    boost::json::storage_ptr m_storage;
    boost::json::storage_ptr m_document;
    json::ParseAllowance *m_allowance;
    std::vector<std::string_view> m_keep;
    bool m_skipping = false;      // inside a member of the top object that is not kept
    int m_skipDepth = 0;          // containers open inside it
    std::size_t m_topSkipped = 0; // members of the top object read past
    struct Open {
        Role role;
        bool isObject;
    };
    std::vector<Open> m_stack; // open containers of the document (not those inside a column)
    std::string m_key;
    std::string m_lastKey;
    std::string m_text;
    std::string m_number;           // a number split across input chunks
    const char *m_keyEnd = nullptr; // where the last key's text ended in the input
    bool m_inColumn = false;
    std::size_t m_cells = 0; // cells of the column not yet taken from the allowance
    int m_nestedDepth = 0;
    ColumnBuilder m_column;
    std::vector<Column> m_columns;
    std::vector<Column> m_injected;
    bool m_injecting = false;
};

} // namespace

FrameReading readFrameDocument(std::string_view text, std::vector<std::string_view> keep,
                               std::size_t maxParsedBytes)
{
    boost::json::parse_options opt;
    opt.max_depth = kMaxDepth;
    const std::shared_ptr<json::ParseAllowance> owned = json::ParseAllowance::make(maxParsedBytes);
    json::ParseAllowance *const allowance = owned.get();
    const boost::json::storage_ptr counted = owned->storage();
    // The document is never changed once read: its values are laid out in
    // blocks drawn from the allowance, not allocated one by one.
    boost::json::storage_ptr document = boost::json::make_shared_resource<DocumentBlocks>(counted);
    boost::json::basic_parser<FrameHandler> parser(opt, counted, std::move(document), allowance,
                                                   std::move(keep));
    FrameHandler &handler = parser.handler();
    boost::json::error_code ec;
    const auto check = [&ec] {
        if (ec)
            throw json::JsonError({}, "not valid JSON (" + ec.message() + ")");
    };
    const char *const end = text.data() + text.size();
    // The parser stops after one complete value: anything but white space after it is an error.
    const auto rejectTrailing = [end](const char *from) {
        for (; from < end; ++from) {
            const char c = *from;
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                throw json::JsonError({}, "not valid JSON (extra data after the value)");
        }
    };

    // The parser is fed up to each "values" key; where it is a frame's, the
    // scanner reads the array and the parser goes on after it.
    constexpr std::string_view kValuesKey = "\"values\"";
    const char *p = text.data();
    std::size_t sizeHint = 0;
    bool complete = false;
    for (;;) {
        const std::size_t hit = text.find(kValuesKey, static_cast<std::size_t>(p - text.data()));
        if (hit == std::string_view::npos)
            break;
        const char *const keyEnd = text.data() + hit + kValuesKey.size();
        const auto size = static_cast<std::size_t>(keyEnd - p);
        const std::size_t used = parser.write_some(true, p, size, ec);
        check();
        if (used < size) { // the document ended before
            rejectTrailing(p + used);
            complete = true;
            break;
        }
        p = keyEnd;
        if (!handler.atValuesKey(keyEnd - 1))
            continue;
        ValuesScan scan = scanValues(p, end, sizeHint, allowance);
        if (scan.after) {
            allowance->take(scan.bytes);
            handler.injectColumns(std::move(scan.columns));
            parser.write_some(true, ":[]", 3, ec);
            check();
            p = scan.after;
            sizeHint = scan.sizeHint;
        }
    }
    // The rest of the document after the last values array.
    if (!complete) {
        const std::size_t used = parser.write_some(false, p, static_cast<std::size_t>(end - p), ec);
        check();
        rejectTrailing(p + used);
    }
    FrameReading read{handler.release(), handler.takeColumns()};
    allowance->lift();
    return read;
}

} // namespace vo::frame_reading
