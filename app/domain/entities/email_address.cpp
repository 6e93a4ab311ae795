/*
 * Judges and normalises e-mail addresses by plain character rules, without asking whether the
 * mailbox exists.
 */
#include "app/domain/entities/email_address.h"

#include <QStringList>

#include <algorithm>

namespace vo {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

bool isPlausibleEmail(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace())
            return false;
    }
    // A second "@" makes three parts and fails, and "@" at either end leaves an empty part.
    const QStringList parts = text.split(u'@');
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return false;
    const QStringList labels = parts[1].split(u'.');
    if (labels.size() < 2)
        return false;
    // Catches leading, trailing and doubled dots, as in "a@b..com".
    for (const QString &label : labels) {
        if (label.isEmpty())
            return false;
    }
    const QString &last = labels.last();
    if (last.size() < 2)
        return false;
    return std::all_of(last.cbegin(), last.cend(), isAsciiLetter);
}

bool hasHiddenCharacters(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Characters beyond U+FFFF take two units and are judged by their joined code point; the
        // extra step skips the low half, which alone would count as hidden.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
            const QChar::Category category = QChar::category(code);
            if (category == QChar::Other_Format || category == QChar::Other_Control)
                return true;
            continue;
        }
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
            return true;
        default:
            break;
        }
    }
    return false;
}

QString accountKeyOf(const QString &email)
{
    QString key = email.trimmed();
    for (QChar &c : key) {
        // QString's toLower() would also fold non-ASCII letters, such as the Kelvin sign to "k",
        // and merge different accounts.
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return key;
}

bool isLinkableEmail(const QString &email)
{
    // The hidden-character check sees the untrimmed text, so surrounding spaces pass but a
    // trailing line break is refused.
    return isPlausibleEmail(email.trimmed()) && !hasHiddenCharacters(email);
}

} // namespace vo
