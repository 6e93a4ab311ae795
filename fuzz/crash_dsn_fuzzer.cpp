// The crash-reporting DSN from the configuration or the environment. It is
// refused with a reason that never repeats it, or it names an https server
// (http only towards this machine) and reads back from its own text.

#include "fuzz/fuzz_input.h"
#include "lib/crash/dsn.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using vo::fuzz::require;
    vo::fuzz::quietQt();
    const QString text = vo::fuzz::utf8(vo::fuzz::bytes(data, size));
    const crash::DsnParse parsed = crash::parseDsn(text);
    if (!parsed.dsn) {
        require(!parsed.error.isEmpty(), "a refusal says why", text);
        require(!text.contains(QStringLiteral("://")) || !parsed.error.contains(text.trimmed()),
                "the reason keeps the DSN out");
        return 0;
    }
    const crash::Dsn &dsn = *parsed.dsn;
    require(parsed.error.isEmpty(), "no reason for a usable DSN");
    require(dsn.scheme == QStringLiteral("https") || dsn.scheme == QStringLiteral("http"), "a web scheme",
            text);

    const QUrl envelope = dsn.envelopeUrl();
    require(envelope.isValid() && envelope.host() == dsn.host && envelope.scheme() == dsn.scheme,
            "the envelope goes to the DSN's server", envelope.toString());
    require(envelope.userInfo().isEmpty() && !envelope.hasQuery(), "the envelope address carries no key",
            envelope.toString());

    const crash::DsnParse again = crash::parseDsn(dsn.text());
    require(again.dsn == dsn, "the canonical text reads back", dsn.text() + QLatin1Char(' ') + again.error);
    return 0;
}
