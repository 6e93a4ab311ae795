/*
 * Answers the three QLabel measures from a per-thread table, running the QLabel code only on a
 * miss and storing its result under a key made of the label's text and set-up.
 */
#include "app/design_system/components/controls/wrapped_label.h"

#include <QHash>

namespace vo {

namespace {

// What a measure depends on besides the text itself.
struct LabelMeasureKey {
    QFont font;
    QString text;
    int kind; // a size hint, a minimum size hint or a height at `width`
    int width;
    int margins; // contents margins, margin and indent, packed
    int align;
    bool wrap;
    bool operator==(const LabelMeasureKey &) const = default;
};

size_t qHash(const LabelMeasureKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.font, k.text, k.kind, k.width, k.margins, k.align, k.wrap);
}

enum Kind { kSizeHint, kMinimumSizeHint, kHeight };

QHash<LabelMeasureKey, QSize> &kept()
{
    thread_local QHash<LabelMeasureKey, QSize> measures;
    // Everything is dropped at once at 4096 entries. This happens before the caller's lookup, so
    // the reference it holds stays good for the insert that follows.
    if (measures.size() >= 4096)
        measures.clear();
    return measures;
}

LabelMeasureKey keyFor(const QLabel &label, Kind kind, int width)
{
    const QMargins m = label.contentsMargins();
    const int packed = (((m.left() * 31 + m.top()) * 31 + m.right()) * 31 + m.bottom()) * 31 +
                       label.margin() * 7 + label.indent();
    return LabelMeasureKey{label.font(),           label.text(),    kind, width, packed,
                           int(label.alignment()), label.wordWrap()};
}

template <typename Measure> QSize keptOr(const QLabel &label, Kind kind, int width, Measure measure)
{
    QHash<LabelMeasureKey, QSize> &measures = kept();
    LabelMeasureKey key = keyFor(label, kind, width);
    if (const auto found = measures.constFind(key); found != measures.cend())
        return *found;
    const QSize size = measure();
    measures.insert(std::move(key), size);
    return size;
}

} // namespace

WrappedLabel::WrappedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // The key holds no text format, so labels sharing the table have to agree on one.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QSize WrappedLabel::sizeHint() const
{
    return keptOr(*this, kSizeHint, 0, [this] { return QLabel::sizeHint(); });
}

QSize WrappedLabel::minimumSizeHint() const
{
    return keptOr(*this, kMinimumSizeHint, 0, [this] { return QLabel::minimumSizeHint(); });
}

int WrappedLabel::heightForWidth(int width) const
{
    // The table stores sizes, so a height travels as a QSize of width 0. The requested width is in
    // the key, which keeps the heights at 200 and 300 px apart.
    return keptOr(*this, kHeight, width, [this, width] { return QSize(0, QLabel::heightForWidth(width)); })
        .height();
}

} // namespace vo
