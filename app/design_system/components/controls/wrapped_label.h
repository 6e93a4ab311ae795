#pragma once

// A word-wrapped label of plain text whose measures are kept. Layouts ask a
// wrapped label its size and its height at a few widths many times in one
// pass, and a page built anew asks the same of the same texts again; a QLabel
// lays its text out afresh for each answer. What one label measured holds for
// every label set up alike, so the answers are kept per font, text, width and
// margins (per thread, a bounded number).

#include <QLabel>

namespace vo {

class WrappedLabel : public QLabel {
public:
    explicit WrappedLabel(const QString &text = QString(), QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
};

} // namespace vo
