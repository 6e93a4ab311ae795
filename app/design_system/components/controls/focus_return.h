#pragma once

// Where the keys go when what held them goes away: a modal's step replaced by
// the next, a row rebuilt, a page left. They go back to what took its place
// (the widget made anew under the same key), else to the first control of
// what is shown now; never nowhere, where Escape, Tab and Back are lost.

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace vo {

// The control stands for its place, not for what the place holds (a modal's
// close button, a sheet's handle): the keys go to it only when nothing else
// there takes them.
void markAsChrome(QWidget *control);

// The part of a page that it is about (a section beside the index of
// sections): a page opened gives the keys to it first.
void markAsMain(QWidget *part);

// The first stop under `root` in reading order, passing over chrome unless
// only chrome is there, and in the part marked main when root shows one;
// none when root holds no stop.
QWidget *firstControl(QWidget *root);

// Whether something under `root` shows on the next turn: made under a shown
// parent and not hidden on purpose, it has no place to take focus at yet.
bool showsLater(const QWidget *root);

// What held focus, to be found again: the widget itself while it can take
// focus, else the stop shown under the same key (a view made anew in its
// place), else, when nothing took its key, the stop nearest to where it was
// within the innermost part around it that is still there (the list, the
// pane whose content was replaced).
class FocusTrail {
public:
    void remember(QWidget *widget);
    void forget();
    QWidget *widget() const { return m_widget; }
    // Under `root`, passing over what lies under `skip`; none when neither is there.
    QWidget *find(QWidget *root, const QWidget *skip = nullptr) const;
    // The shown stop under `root` nearest to where the widget stood.
    QWidget *nearest(QWidget *root, const QWidget *skip = nullptr) const;

private:
    QPointer<QWidget> m_widget;
    QString m_key;
    QRect m_place;
    QList<QPointer<QWidget>> m_around; // its ancestors, innermost first
};

// Gives the keys a place once what is being made has shown: asked any number
// of times in a turn, it looks once, on a later turn, and a few turns later
// still while something under `root` is to show. `place` says where the keys
// go then, or none to leave them where they are.
class FocusKeeper {
public:
    FocusKeeper(QObject *owner, std::function<QWidget *()> root, std::function<QWidget *()> place);
    void keepSoon();

private:
    void look(int turns);

    QObject *m_owner;
    std::function<QWidget *()> m_root;
    std::function<QWidget *()> m_place;
    bool m_queued = false;
};

} // namespace vo
