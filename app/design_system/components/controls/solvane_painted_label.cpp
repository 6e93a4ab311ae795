/*
 * Measures word-wrapped text through a per-thread cache and paints a label whose height follows
 * its width. Both size methods fetch the theme's font when called, and the font is part of the
 * cache key, so a changed font is measured anew.
 */
#include "app/design_system/components/controls/solvane_painted_label.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>

namespace vo {

namespace {

struct WrapKey {
    QFont font;
    QString text;
    int width;
    bool operator==(const WrapKey &) const = default;
};

// Must cover only fields that operator== compares, or equal keys could hash apart and miss their
// entry.
size_t qHash(const WrapKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.font, k.text, k.width);
}

constexpr qsizetype kMaxWrapped = 8192;
constexpr int kUnwrappedWidth = 2000; // a label's width for text it does not wrap

} // namespace

QSize wrappedLabelSize(const QFont &font, const QString &text, int width)
{
    // One table per thread, so no lock is needed.
    thread_local QHash<WrapKey, QSize> kept;
    // Bounds memory without tracking age: with 8192 sizes kept, the next call empties the table
    // and starts again with one entry.
    if (kept.size() >= kMaxWrapped)
        kept.clear();
    WrapKey key{font, text, width};
    if (const auto found = kept.constFind(key); found != kept.cend())
        return *found;
    // A negative width is measured as 0.
    const QSize size = QFontMetrics(font)
                           .boundingRect(0, 0, std::max(width, 0), kUnwrappedWidth, Qt::AlignLeft | Qt::TextWordWrap, text)
                           .size();
    kept.insert(std::move(key), size);
    return size;
}

SolvanePaintedLabel::SolvanePaintedLabel(const QString &text, const QString &key, TextStyle VorantisTypography::*style,
                                         QColor VorantisColors::*color, QWidget *parent)
    : ThemedWidget(parent), m_text(text), m_style(style), m_color(color)
{
    setObjectName(key);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int SolvanePaintedLabel::heightForWidth(int width) const
{
    return wrappedLabelSize((typography().*m_style).font(), m_text, width).height();
}

QSize SolvanePaintedLabel::sizeHint() const
{
    // Text that fits in 2000 pixels reports its unwrapped width; longer text wraps there.
    return wrappedLabelSize((typography().*m_style).font(), m_text, kUnwrappedWidth);
}

void SolvanePaintedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont((typography().*m_style).font());
    p.setPen(colors().*m_color);
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_text);
}

} // namespace vo
