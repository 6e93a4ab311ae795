#include "app/features/team/oncall_board_view.h"

#include "app/features/team/oncall_board_flows.h"
#include "app/features/team/team_page_parts.h"

#include "app/core/config/config_providers.h"
#include "app/data/freshness/freshness.h"
#include "app/design_system/components/controls/deferred_slot.h"
#include "app/design_system/components/controls/retire_view.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/instruments/status_pill.h"
#include "app/features/admin/read_only_gate.h"
#include "app/routing/app_router_provider.h"
#include "lib/async/clock.h"
#include "lib/async/spawn.h"
#include "lib/router/router.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vo {

namespace {

constexpr std::chrono::milliseconds kStampTick{1000};
constexpr std::chrono::milliseconds kScrollDuration{300};

// A still three-quarter arc in the middle of its box: the board's first read.
class BoardLoading final : public ThemedWidget {
public:
    explicit BoardLoading(QWidget *parent = nullptr) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("oncall-loading"));
        setAccessibleName(QStringLiteral("Loading"));
        setMinimumHeight(int(3 * spacing().pageIcon));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(colors().accent, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const double side = spacing().xl;
        const QRectF box(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
        p.drawArc(box, 90 * 16, -270 * 16);
    }
};

// What a part of the cards is known by across a redraw: its name, or the
// key of the slot it is made in.
QString identityOf(const QWidget *w)
{
    if (const auto *slot = qobject_cast<const DeferredSlot *>(w))
        return QStringLiteral("slot:") + slot->key();
    return w->objectName();
}

QStringList identityPath(const QWidget *from, const QWidget *root)
{
    QStringList path;
    for (const QWidget *w = from; w && w != root; w = w->parentWidget())
        if (const QString id = identityOf(w); !id.isEmpty())
            path << id;
    return path;
}

QList<QWidget *> focusablesIn(const QWidget *part)
{
    QList<QWidget *> out;
    for (QWidget *w : part->findChildren<QWidget *>())
        if (w->focusPolicy() & Qt::TabFocus)
            out << w;
    return out;
}

} // namespace

QString teamTabLocation(TeamTab tab)
{
    switch (tab) {
    case TeamTab::onCall:
        return QStringLiteral("/team?tab=oncall");
    case TeamTab::escalation:
        return QStringLiteral("/team?tab=escalation");
    case TeamTab::people:
        break;
    }
    return QStringLiteral("/team");
}

bool OnCallBoardKey::attached() const
{
    return m_widget && m_widget->isVisible();
}

const reactive::Provider<std::shared_ptr<OnCallBoardCards>> onCallBoardCardsProvider =
    reactive::Provider<std::shared_ptr<OnCallBoardCards>>(
        QStringLiteral("onCallBoardCardsProvider"),
        [](reactive::Ref &) -> std::shared_ptr<OnCallBoardCards> { return std::make_shared<OnCallBoardFlows>(); });

OnCallBoardView::OnCallBoardView(reactive::Container &container, QString clientId, QString siteName,
                                 OnCallSection section, SolvaneFormFactor formFactor,
                                 std::function<void(const QString &)> go, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_clientId(std::move(clientId)),
      m_siteName(std::move(siteName)), m_section(section), m_formFactor(formFactor), m_go(std::move(go)),
      m_scroll([this] {
          if (m_scrollBar)
              m_scrollBar->setValue(
                  int(std::lround(m_scrollFrom + (m_scrollTarget - m_scrollFrom) * m_scroll.value())));
      })
{
    setObjectName(QStringLiteral("oncall-board-view"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (!m_go)
        m_go = [&container](const QString &location) { container.read(appRouterProvider)->go(location); };
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Room below the cards goes here, not into them.
    m_column->addStretch(1);

    // Read once: a list the user opened or closed stays so for this view's life.
    m_state.openByDefault = m_container.read(onCallListsOpenByDefaultProvider);
    m_state.weekOpen = m_state.openByDefault;
    m_state.coverageOpen = m_state.openByDefault;
    m_state.heights = std::make_shared<DeferredHeights>();

    // A click or a key on a control gives it the focus first: what holds
    // the focus in the cards is what the user acts on.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || !m_content || !m_content->isAncestorOf(now))
            return;
        QWidget *part = now;
        while (part != m_content && identityOf(part).isEmpty())
            part = part->parentWidget();
        if (part == m_content)
            return;
        m_actedOn = identityPath(part, m_content);
        m_actedOnSection = m_section;
    });
    const auto changed = [this](const auto &) { rebuild(); };
    reactive::listen(m_container, onCallRightsProvider(m_clientId), this, changed, false);
    reactive::listen(m_container, onCallClockProvider, this, changed, false);
    reactive::listen(m_container, staleAfterProvider, this, changed, false);
    reactive::listen(m_container, actionsOffReasonProvider, this, changed, false);
    // The stamp ages where it stands, without drawing the board again.
    const QPointer<OnCallBoardView> self(this);
    m_ticker = m_container.read(appTimersProvider)->periodic(kStampTick, [self] {
        if (self)
            self->ageStamp();
    });
    rebuild();
}

OnCallBoardView::~OnCallBoardView()
{
    if (m_ticker)
        m_ticker->cancel();
}

void OnCallBoardView::setSection(OnCallSection section)
{
    if (section == m_section)
        return;
    m_section = section;
    rebuild();
}

void OnCallBoardView::setFormFactor(SolvaneFormFactor formFactor)
{
    if (formFactor == m_formFactor)
        return;
    m_formFactor = formFactor;
    rebuild();
}

TeamTab OnCallBoardView::_tab() const
{
    return m_section == OnCallSection::escalation ? TeamTab::escalation : TeamTab::onCall;
}

void OnCallBoardView::refresh()
{
    reactive::Container *container = &m_container;
    const QString clientId = m_clientId;
    async::spawn(
        [container, clientId]() -> QCoro::Task<> {
            OnCallBoardData &board = container->notifier(onCallBoardDataProvider(clientId));
            auto hold = board.hold();
            co_await board.reload();
        },
        QStringLiteral("on-call board reload"));
}

void OnCallBoardView::retryStale()
{
    reactive::Container *container = &m_container;
    const QString clientId = m_clientId;
    const QPointer<OnCallBoardView> self(this);
    async::spawn(
        [container, clientId, self]() -> QCoro::Task<> {
            OnCallBoardData &board = container->notifier(onCallBoardDataProvider(clientId));
            auto hold = board.hold();
            co_await board.reload();
            // Failed once more, the board and its note look as they did:
            // said, or the tap would seem to do nothing.
            if (self && container->read(onCallBoardDataProvider(clientId)).hasError())
                tellStillStale(self, QStringLiteral("board"));
        },
        QStringLiteral("on-call board reload"));
}

void OnCallBoardView::setRotaOpen(const QString &scheduleId, bool open)
{
    if (open)
        m_state.openShiftLists.insert(scheduleId);
    else
        m_state.openShiftLists.remove(scheduleId);
    rebuild();
}

void OnCallBoardView::setWeekOpen(bool open)
{
    m_state.weekOpen = open;
    rebuild();
}

OnCallBoardKey &OnCallBoardView::scheduleKey(const QString &scheduleId)
{
    auto &key = m_state.scheduleKeys[scheduleId];
    if (!key)
        key = std::make_shared<OnCallBoardKey>();
    return *key;
}

OnCallBoardKey &OnCallBoardView::policyKey(const QString &policyId)
{
    auto &key = m_state.policyKeys[policyId];
    if (!key)
        key = std::make_shared<OnCallBoardKey>();
    return *key;
}

std::shared_ptr<OnCallPrompts> OnCallBoardView::prompts() const
{
    return m_container.read(onCallPromptsProvider);
}

std::shared_ptr<OnCallBoardCards> OnCallBoardView::cards() const
{
    return m_container.read(onCallBoardCardsProvider);
}

std::optional<QString> OnCallBoardView::actionsOff() const
{
    return m_container.read(actionsOffReasonProvider);
}

void OnCallBoardView::setBusy(bool busy)
{
    if (m_state.busy == busy)
        return;
    m_state.busy = busy;
    rebuild();
}

int OnCallBoardView::heightForWidth(int width) const
{
    return m_column->totalHeightForWidth(width);
}

QSize OnCallBoardView::sizeHint() const
{
    return m_column->totalSizeHint();
}

// ---- rebuild --------------------------------------------------------------

void OnCallBoardView::rebuild()
{
    const OnCallRights rights = m_container.read(onCallRightsProvider(m_clientId));
    QWidget *next = nullptr;
    m_stamp = nullptr;
    m_dot = nullptr;
    m_stampBoard.reset();
    m_readAgainFailed = false;
    if (!rights.canRead) {
        // Without the right the board is never read.
        if (m_boardWatch) {
            m_boardWatch->close();
            m_boardWatch->deleteLater();
            m_boardWatch = nullptr;
        }
        auto *card = new SolvaneSettingCard();
        card->setObjectName(QStringLiteral("oncall-no-access"));
        auto *row = new SolvaneSettingRow(QStringLiteral("On call is for managers"));
        row->setObjectName(QStringLiteral("oncall-no-access-row"));
        row->setKind(SolvaneRowKind::readOnly);
        row->setSubtitle(
            QStringLiteral("Only managers and client admins can see this site's on-call setup. Ask a "
                           "manager at ") +
            m_siteName + QStringLiteral(" if you need access."));
        card->addRow(row);
        next = card;
    } else {
        if (!m_boardWatch)
            m_boardWatch = reactive::listen(
                m_container, onCallBoardDataProvider(m_clientId), this, [this](const auto &) { rebuild(); },
                false);
        const reactive::AsyncValue<OnCallBoard> value = m_container.read(onCallBoardDataProvider(m_clientId));
        if (m_state.pendingJump && m_state.pendingJump->tab == _tab())
            _attemptPendingJump(*m_state.pendingJump);
        const OnCallBoard *board = value.valueOrNull();
        const QPointer<OnCallBoardView> self(this);
        const auto retry = [self] {
            if (self)
                self->refresh();
        };
        if (!board) {
            // A failed read never happens (it is the unknown board); should one
            // come all the same, it reads as a board that could not be read.
            if (value.hasError() && !value.isLoading())
                next = _unknownCard(retry);
            else
                next = new BoardLoading();
        } else if (board->unknown) {
            next = _unknownCard(retry);
        } else {
            if (m_state.openByDefault)
                for (const BoardSchedule &s : board->schedules)
                    if (!m_state.seenSchedules.contains(s.id)) {
                        m_state.seenSchedules.insert(s.id);
                        m_state.openShiftLists.insert(s.id);
                    }
            const QDateTime now = m_container.read(onCallClockProvider)();
            m_readAgainFailed = value.hasError();
            next = sectionFor(*board, rights, now);
            // Read again and failed: the board stays, told as the last one known.
            if (value.hasError())
                next = withStaleNote(next, [self] {
                    if (self)
                        self->retryStale();
                });
        }
    }
    // A row more or less above what the user looks at (a person now on
    // call after a cover or a hand-off) would move it: the new cards are
    // scrolled to keep it in place, as the old ones had it.
    // Drawn for a write of the user's: while it runs, or for the first time
    // since it ended (the board it read again may come a turn later).
    // Only a board this view reads is asked (asking would read it).
    bool afterWrite = m_state.busy;
    if (m_boardWatch) {
        const OnCallBoardData &data = m_container.notifier(onCallBoardDataProvider(m_clientId));
        afterWrite = afterWrite || data.writesRunning() > 0 || data.writesEnded() != m_writesDrawn;
        m_writesDrawn = data.writesEnded();
    }
    const bool anchorPending = m_pendingAnchor.has_value();
    if (!anchorPending)
        m_pendingAnchor = scrollAnchor(afterWrite);
    // Hidden with the old cards, a focused widget would hand the focus on to
    // the next one that takes it, and the scroll area would scroll to that
    // one, anywhere on the page: the focus waits on the view instead, and
    // goes back to the same place in the new cards.
    QWidget *focused = QApplication::focusWidget();
    if (m_content && focused && m_content->isAncestorOf(focused)) {
        QWidget *part = focused;
        while (part != m_content && identityOf(part).isEmpty())
            part = part->parentWidget();
        if (part != m_content)
            m_parkedFocus = FocusPlace{identityPath(part, m_content),
                                       part == focused ? -1 : int(focusablesIn(part).indexOf(focused))};
        else
            m_parkedFocus.reset();
        setFocus(Qt::OtherFocusReason);
    } else if (focused != this) {
        m_parkedFocus.reset();
    }
    if (m_content) {
        m_column->removeWidget(m_content);
        retireView(m_content);
    }
    m_content = next;
    if (m_content) {
        m_content->setParent(this);
        m_column->insertWidget(0, m_content);
        // Shown at the column's width: at Qt's default size the new content
        // would be laid out once for nothing, and its cards would make forms
        // for a width they never have.
        if (testAttribute(Qt::WA_Resized)) {
            const QMargins margins = m_column->contentsMargins();
            m_content->resize(std::max(0, width() - margins.left() - margins.right()), m_content->height());
        }
        m_content->show();
    }
    updateGeometry();
    if (m_pendingAnchor && !anchorPending) {
        const QPointer<OnCallBoardView> self(this);
        // Once the new cards are laid out, before the focus goes back.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->keepAnchor();
        });
    }
    if (m_parkedFocus) {
        const QPointer<OnCallBoardView> self(this);
        // Once the new cards stand where they will be drawn.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->restoreFocus();
        });
    }
}

namespace {

QScrollArea *scrollAreaAround(const QWidget *w)
{
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p))
            return area;
    return nullptr;
}

} // namespace

std::optional<OnCallBoardView::ScrollAnchor> OnCallBoardView::scrollAnchor(bool afterWrite) const
{
    QScrollArea *area = scrollAreaAround(this);
    if (!area || !m_content || !m_content->isVisible())
        return std::nullopt;
    const QWidget *viewport = area->viewport();
    const auto topOf = [&](const QWidget *w) { return w->mapTo(viewport, QPoint(0, 0)).y(); };
    const auto anchorAt = [&](const QWidget *part) {
        ScrollAnchor a{m_section, {}, {}};
        for (const QWidget *w = part; w && w != m_content; w = w->parentWidget())
            if (const QString id = identityOf(w); !id.isEmpty()) {
                a.path << id;
                a.tops << topOf(w);
            }
        return a;
    };
    // After a write, the part it was started from, while any of it is in
    // view: what the write adds or takes away above or below it moves
    // around it, as under the user's hand nothing moves.
    if (afterWrite && !m_actedOn.isEmpty() && m_actedOnSection == m_section)
        for (QWidget *w : m_content->findChildren<QWidget *>())
            if (identityOf(w) == m_actedOn.front() && w->isVisible() &&
                identityPath(w, m_content) == m_actedOn) {
                const int top = topOf(w);
                if (top < viewport->height() && top + w->height() > 0)
                    return anchorAt(w);
                break;
            }
    // Else the first named part that starts in view, as a reader's eye holds the
    // top of what they read: what grows below it (a step added where the
    // user pressed) pushes on down, what grows above it moves nothing. A name
    // that stands for more than one part cannot be found again.
    QList<std::pair<const QWidget *, QStringList>> named;
    QHash<QStringList, int> seen;
    for (QWidget *w : m_content->findChildren<QWidget *>())
        if (!identityOf(w).isEmpty() && w->isVisible()) {
            named.append({w, identityPath(w, m_content)});
            ++seen[named.last().second];
        }
    const QWidget *best = nullptr;
    int bestTop = 0;
    for (const auto &[w, path] : named) {
        const int top = topOf(w);
        if (seen.value(path) == 1 && top >= 0 && top < viewport->height() && (!best || top < bestTop)) {
            best = w;
            bestTop = top;
        }
    }
    if (!best)
        return std::nullopt;
    return anchorAt(best);
}

void OnCallBoardView::keepAnchor()
{
    const std::optional<ScrollAnchor> kept = std::exchange(m_pendingAnchor, std::nullopt);
    QScrollArea *area = scrollAreaAround(this);
    if (!kept || kept->section != m_section || !area || !m_content)
        return;
    const ScrollAnchor &anchor = *kept;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The part itself, or, when it is not made again (a card not yet made
    // in its slot), the nearest named part around it; never the section alone.
    QStringList path = anchor.path;
    for (qsizetype level = 0; path.size() >= 2; ++level, path.removeFirst())
        for (QWidget *w : m_content->findChildren<QWidget *>())
            if (identityOf(w) == path.front() && w->isVisible() && identityPath(w, m_content) == path) {
                const int delta = w->mapTo(area->viewport(), QPoint(0, 0)).y() - anchor.tops.value(level);
                if (delta != 0)
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + delta);
                return;
            }
}

void OnCallBoardView::restoreFocus()
{
    if (!m_parkedFocus || !m_content || QApplication::focusWidget() != this)
        return;
    const FocusPlace place = *m_parkedFocus;
    if (place.path.isEmpty())
        return;
    // The slots the place lies in are made first, outermost first.
    for (auto id = place.path.crbegin(); id != place.path.crend(); ++id)
        if (id->startsWith(QLatin1String("slot:")))
            for (DeferredSlot *slot : m_content->findChildren<DeferredSlot *>())
                if (identityOf(slot) == *id && !slot->isBuilt())
                    slot->build();
    QWidget *target = nullptr;
    for (QWidget *w : m_content->findChildren<QWidget *>())
        if (identityOf(w) == place.path.front() && identityPath(w, m_content) == place.path) {
            target = place.ordinal < 0 ? w : focusablesIn(w).value(place.ordinal);
            break;
        }
    // A control disabled while a write runs takes it at the next redraw.
    if (!target || !target->isVisible() || !target->isEnabled())
        return;
    m_parkedFocus.reset();
    target->setFocus(Qt::OtherFocusReason);
}

QWidget *OnCallBoardView::sectionFor(const OnCallBoard &board, const OnCallRights &rights,
                                     const QDateTime &now)
{
    if (m_section == OnCallSection::escalation) {
        QWidget *section = cards()->escalationSection(*this, board, rights.canEditChain, now);
        return section ? section : new QWidget();
    }
    return _onCallContent(board, rights.canEditChain, rights.canManage, now);
}

// ---- jumps ----------------------------------------------------------------

std::function<void()> OnCallBoardView::_jumpTo(const OnCallBoard &board, const DeleteBlocker &blocker)
{
    std::optional<TeamTab> tab;
    std::shared_ptr<OnCallBoardKey> key;
    if (blocker.kind == QLatin1String("schedule") && board.schedule(blocker.id)) {
        tab = TeamTab::onCall;
        scheduleKey(blocker.id);
        key = m_state.scheduleKeys.value(blocker.id);
    } else if (blocker.kind == QLatin1String("policy") &&
               std::any_of(board.policies.begin(), board.policies.end(),
                           [&](const ChainPolicy &p) { return p.id == blocker.id; })) {
        tab = TeamTab::escalation;
        policyKey(blocker.id);
        key = m_state.policyKeys.value(blocker.id);
    }
    if (!tab)
        return {};
    const QPointer<OnCallBoardView> self(this);
    return [self, tab = *tab, key] {
        if (self)
            self->_jump(tab, key);
    };
}

void OnCallBoardView::_jump(TeamTab tab, std::shared_ptr<OnCallBoardKey> key)
{
    if (tab == _tab()) {
        _scrollTo(key);
        return;
    }
    m_state.pendingJump = Jump{std::move(key), tab};
    rebuild();
    m_go(teamTabLocation(tab));
}

void OnCallBoardView::_attemptPendingJump(Jump jump, int framesLeft)
{
    if (m_state.jumpAttemptScheduled)
        return;
    m_state.jumpAttemptScheduled = true;
    const QPointer<OnCallBoardView> self(this);
    // After the frame now being built is laid out and drawn.
    QTimer::singleShot(0, this, [self, jump, framesLeft] {
        if (!self)
            return;
        self->m_state.jumpAttemptScheduled = false;
        if (self->m_state.pendingJump != jump)
            return;
        if (jump.tab != self->_tab()) {
            self->m_state.pendingJump.reset();
            return;
        }
        if (!jump.key || !jump.key->attached()) {
            if (framesLeft > 1) {
                self->_attemptPendingJump(jump, framesLeft - 1);
                self->update();
            } else {
                self->m_state.pendingJump.reset();
            }
            return;
        }
        self->m_state.pendingJump.reset();
        self->_scrollTo(jump.key);
    });
}

void OnCallBoardView::_scrollTo(const std::shared_ptr<OnCallBoardKey> &key)
{
    if (!key || !key->attached())
        return;
    QWidget *target = key->widget();
    // Cards above it not yet made would change their height on the way.
    if (DeferredSlot::buildUpTo(m_content, target))
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollArea *area = nullptr;
    for (QWidget *p = target->parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QScrollArea *>(p);
    if (!area || !area->widget())
        return;
    QScrollBar *bar = area->verticalScrollBar();
    const int top = target->mapTo(area->widget(), QPoint(0, 0)).y();
    const int viewport = area->viewport()->height();
    int wanted = bar->value();
    if (top < wanted)
        wanted = top;
    else if (top + target->height() > wanted + viewport)
        wanted = std::min(top, top + target->height() - viewport);
    m_scrollBar = bar;
    m_scrollFrom = bar->value();
    m_scrollTarget = std::clamp(wanted, bar->minimum(), bar->maximum());
    m_scroll.jumpTo(0);
    m_scroll.animateTo(1, kScrollDuration, QEasingCurve(QEasingCurve::InOutCubic));
}

} // namespace vo

#include "moc_oncall_board_view.cpp"
