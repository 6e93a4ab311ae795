#pragma once

// What the fuzz targets share: the input as text or split into lines, and a
// check that stops the run like a crash when a property does not hold, so the
// fuzzer keeps the input that broke it.

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vo::fuzz {

inline std::string_view bytes(const std::uint8_t *data, std::size_t size)
{
    return {reinterpret_cast<const char *>(data), size};
}

inline QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Raw UTF-16 (little endian), so unpaired surrogates reach the code too.
inline QString utf16(std::string_view text)
{
    QString out(static_cast<qsizetype>(text.size() / 2), Qt::Uninitialized);
    if (!out.isEmpty())
        std::memcpy(out.data(), text.data(), static_cast<std::size_t>(out.size()) * 2); // may be unaligned
    return out;
}

// Takes an input apart line by line; the last part is whatever is left.
class Lines {
public:
    explicit Lines(std::string_view text) : m_rest(text) {}

    std::string_view next()
    {
        const std::size_t end = m_rest.find('\n');
        const std::string_view line = m_rest.substr(0, end);
        m_rest = end == std::string_view::npos ? std::string_view() : m_rest.substr(end + 1);
        return line;
    }
    std::string_view rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

[[noreturn]] inline void fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "fuzz property failed: %s\n%s\n", what, qUtf8Printable(detail));
    std::abort();
}

inline void require(bool holds, const char *what, const QString &detail = {})
{
    if (!holds)
        fail(what, detail);
}

// Qt's warnings about odd input are expected here and only slow the run down.
inline void quietQt()
{
    static const bool once = [] {
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type == QtFatalMsg) {
                std::fprintf(stderr, "%s\n", qUtf8Printable(message));
                std::abort();
            }
        });
        return true;
    }();
    (void)once;
}

} // namespace vo::fuzz
