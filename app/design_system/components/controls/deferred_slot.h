#pragma once

// A place in a long page whose content is made only when it comes near the
// part of its scroll area in view, as a list makes its rows. Until then the
// slot stands at the height its content had when last made (kept by the page
// across rebuilds), else at the last height of its kind, else at a guess, and
// takes keyboard focus so that Tab reaches it; focused, it makes its content
// and hands focus on to it. Outside a scroll area the content is made as soon
// as the slot is shown.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;

namespace vo {

// Heights of contents once made, by slot key and by kind; a page keeps one
// for the life of its view.
class DeferredSlot;
class DeferredHeights {
public:
    int heightFor(const QString &key, const QString &kind, int guess) const;
    void remember(const QString &key, int height);
    // A content of `kind` was made this high: the slots of that kind not yet
    // made and never seen stand at it from now on.
    void rememberKind(const QString &kind, int height);
    void wait(DeferredSlot *slot);

private:
    void forgetMade();

    QHash<QString, int> m_byKey;
    QHash<QString, int> m_byKind;
    QList<QPointer<DeferredSlot>> m_waiting;
};

struct DeferredSlotInfo {
    QString key;            // the same content across rebuilds
    QString kind;           // contents of one kind are about as high
    int guess = 0;          // the height before any of its kind was made
    QString accessibleName; // what the slot reads as before it is made
};

class DeferredSlot final : public QWidget {
    Q_OBJECT
public:
    using Build = std::function<QWidget *()>;
    DeferredSlot(DeferredSlotInfo info, std::shared_ptr<DeferredHeights> heights, Build build,
                 QWidget *parent = nullptr);

    bool isBuilt() const { return m_built; }
    const QString &key() const { return m_info.key; }
    const QString &kind() const { return m_info.kind; }
    // The content, once made (null if the build gave none).
    QWidget *content() const { return m_content; }
    // Makes the content now, wherever the slot stands.
    void build();
    // A made slot's content made again (what it shows changed): the new one
    // takes the old one's place, and the old one is deleted. The caller puts
    // the new content where the old one was in the Tab order.
    void replaceContent(QWidget *content);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // Makes every slot under `root` that lies above `target` or holds it, so
    // that scrolling to `target` lands where it will stay. True if it made any.
    static bool buildUpTo(QWidget *root, QWidget *target);

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void considerBuilding();
    // The content's height at the slot's width, kept under its key; 0 if unknown yet.
    int rememberHeight();
    void watch(QScrollArea *area);
    int estimate(int width) const;

    DeferredSlotInfo m_info;
    std::shared_ptr<DeferredHeights> m_heights;
    Build m_build;
    QPointer<QWidget> m_content;
    QPointer<QScrollArea> m_area;
    QMetaObject::Connection m_scrolled, m_ranged;
    bool m_built = false;
    bool m_watching = false;
};

} // namespace vo
