/*
 * Shows the logger's history as a list, with buttons to copy or clear it. A change in the log
 * reaches the view through Follower, which asks for a refresh on a later turn of the event loop.
 * refresh() then turns the whole history into entries and hands them to the model, and the
 * delegate measures and paints them row by row. Copying and clearing work on the logger itself
 * rather than on the model, and the list learns of a clear in the same way as of a new record.
 */
#include "app/features/settings/dev_logs_view.h"

#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/paint/capture_privacy.h"
#include "app/design_system/formats/solvane_formats.h"
#include "app/design_system/theme/painted_text.h"
#include "lib/async/spawn.h"

#include <QAbstractListModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

#include <vector>

namespace vo {

DevLogCaption devLogCaption(const LogRecord &record)
{
    const std::optional<QString> levelName =
        record.level ? std::optional<QString>(logLevelName(record.level)) : std::nullopt;
    QStringList parts;
    // The first part is always present, so a record with neither level nor key still reads "LOG ·
    // 09:05:07".
    parts << (levelName ? *levelName : !record.key.isEmpty() ? record.key : QStringLiteral("log")).toUpper();
    // Compares with the level name before upper-casing. Without a level the key differs from the
    // empty optional, so it appears twice: a key of "sync" gives "SYNC · sync · 09:05:07".
    if (!record.key.isEmpty() && record.key != levelName)
        parts << record.key;
    parts << SolvaneFormats::twoDigitClock(record.time.toLocalTime().time(), true);
    const bool warning = record.level == LogLevel::critical || record.level == LogLevel::error ||
                         record.level == LogLevel::warning;
    return {parts.join(QStringLiteral(" · ")), warning};
}

// A record as the list shows it; named, not file-local, since the list's
// model, a type the header declares, holds them.
namespace dev_logs {
struct DevLogEntry {
    DevLogCaption caption;
    QString message;
};
} // namespace dev_logs

namespace {

using dev_logs::DevLogEntry;

// Row geometry: a small gap above and below, the caption, 2, the message.
constexpr double kCaptionGap = 2;

// Must add up the same parts that paintDevLogRow() places, with the same fonts and width, or
// messages are cut off or rows leave gaps. With a pad of 8, a caption of 16 and a message of 20,
// the sum is 8 + 16 + 2 + 20 + 8 + 1 = 55; the final 1 is the hairline. Rounding up matters
// because the size hint holds whole pixels.
double devLogRowHeight(const QWidget *context, const DevLogEntry &entry, double width)
{
    const auto &type = voType(context);
    PaintedText caption = PaintedText::forWidget(context, type.caption, entry.caption.text, 1, true);
    caption.layout(width);
    PaintedText message = PaintedText::forWidget(context, type.bodySmall, entry.message);
    message.layout(width);
    const double pad = voSpacing(context).sm;
    return std::ceil(pad + caption.height() + kCaptionGap + message.height() + pad + 1);
}

// Lays the texts out again instead of keeping them from the measuring step, so it depends on box
// being as wide as the width used there. The message starts below the caption's laid-out height,
// not at a fixed offset.
void paintDevLogRow(QPainter &p, const QWidget *context, const DevLogEntry &entry, const QRectF &box)
{
    const auto &type = voType(context);
    const auto &colors = voColors(context);
    PaintedText caption = PaintedText::forWidget(context, type.caption, entry.caption.text, 1, true);
    caption.layout(box.width());
    const double pad = voSpacing(context).sm;
    caption.paint(p, box.topLeft() + QPointF(0, pad),
                  entry.caption.warning ? colors.warningText : colors.textSecondary);
    PaintedText message = PaintedText::forWidget(context, type.bodySmall, entry.message);
    message.layout(box.width());
    message.paint(p, box.topLeft() + QPointF(0, pad + caption.height() + kCaptionGap), colors.textPrimary);
    // The bottom of a QRectF is its top plus its height, so this line fills the last pixel of the
    // row, the one the height reserves.
    p.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), colors.hairline);
}

} // namespace

// The records as the list shows them, newest first; replaced whole when the log changes.
class DevLogsModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setEntries(std::vector<DevLogEntry> entries)
    {
        // The reset pair must enclose the swap: attached views drop their indexes and ask for rows
        // and sizes again. Pointers obtained from entry() are invalid afterwards, so don't keep
        // them beyond one call.
        beginResetModel();
        m_entries = std::move(entries);
        endResetModel();
    }
    const DevLogEntry *entry(int row) const
    {
        // An invalid index has row -1, so callers can pass index.row() unchecked and test for null
        // instead.
        return row >= 0 && size_t(row) < m_entries.size() ? &m_entries[size_t(row)] : nullptr;
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : int(m_entries.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const DevLogEntry *e = entry(index.row());
        if (!e)
            return {};
        // The same two lines the row paints, as plain text. The delegate draws from entry() and
        // not from here, so this serves other readers of the model such as accessibility.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return e->caption.text + QLatin1Char('\n') + e->message;
        return {};
    }

private:
    std::vector<DevLogEntry> m_entries;
};

namespace {

// Draws the rows itself from the model's entries. It takes fonts, colours and spacing from the
// view, which is also its parent and so outlives it.
class DevLogDelegate final : public QStyledItemDelegate {
public:
    DevLogDelegate(const DevLogsModel *model, QListView *view)
        : QStyledItemDelegate(view), m_model(model), m_view(view)
    {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const DevLogEntry *e = m_model->entry(index.row());
        // The message's height depends on where it wraps, so the row is measured at the viewport's
        // current width.
        const int width = m_view->viewport()->width();
        return e ? QSize(width, int(devLogRowHeight(m_view, *e, width))) : QSize();
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const DevLogEntry *e = m_model->entry(index.row());
        if (!e)
            return;
        // Painting runs inside the viewport's event: nothing may escape it.
        try {
            painter->save();
            paintDevLogRow(*painter, m_view, *e, QRectF(option.rect));
            painter->restore();
        } catch (...) {
            // A throw from the row skips the restore above, so it is made up here. Otherwise the
            // clip, pen or transform left by this row would carry over to the rows painted after
            // it.
            painter->restore();
            reportWidgetFault(std::current_exception(), m_view, nullptr);
        }
    }

private:
    const DevLogsModel *m_model;
    QListView *m_view;
};

} // namespace

// Lays out only the rows in view; re-measures them when its width or the theme changes.
class DevLogsList final : public Themed<QListView> {
public:
    explicit DevLogsList(DevLogsModel *model, QWidget *parent) : Themed<QListView>(parent)
    {
        setObjectName(QStringLiteral("dev-logs-list"));
        setModel(model);
        setItemDelegate(new DevLogDelegate(model, this));
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        // Rows differ in height and a long message can be taller than the view; scrolling by whole
        // items would jump past parts of it.
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lays the items out again on a resize. Without it rows would keep heights measured for
        // the old width.
        setResizeMode(QListView::Adjust);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setAccessibleName(QStringLiteral("Log entries"));
    }

protected:
    void appearanceChanged() override
    {
        // A new theme can change fonts and spacing and with them the row heights, so repainting
        // alone would not be enough.
        scheduleDelayedItemsLayout();
        Themed<QListView>::appearanceChanged();
    }
};

// Tells the view that the log changed; lives as long as the view holds it.
class DevLogsView::Follower final : public LogObserver {
public:
    explicit Follower(DevLogsView *view) : m_view(view) {}
    void onLog(const LogRecord &) override { changed(); }
    void onError(const LogRecord &) override { changed(); }
    void onException(const LogRecord &) override { changed(); }
    void onHistoryCleared() override { changed(); }

private:
    // The record itself is ignored, because refresh() reads the whole history again. That is why a
    // new record and a cleared history can be handled alike.
    void changed()
    {
        if (m_view)
            m_view->scheduleRefresh();
    }
    // Becomes null when the view is destroyed, so a late notification does nothing, even if
    // something else still holds the follower.
    QPointer<DevLogsView> m_view;
};

DevLogsView::DevLogsView(std::shared_ptr<AppLogger> logger, QWidget *parent)
    : ThemedWidget(parent), m_logger(std::move(logger)), m_follower(std::make_shared<Follower>(this))
{
    setObjectName(QStringLiteral("dev-logs-view"));
    // The log is the application's own; a picture of the window leaves it out.
    markCaptureSensitive(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(voSpacing(this).md));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(voSpacing(this).sm));
    m_copy = new SolvaneButton(QStringLiteral("Copy all"), this);
    m_copy->setObjectName(QStringLiteral("dev-logs-copy"));
    m_copy->setVariant(SolvaneButtonVariant::secondary);
    m_clear = new SolvaneButton(QStringLiteral("Clear"), this);
    m_clear->setObjectName(QStringLiteral("dev-logs-clear"));
    m_clear->setVariant(SolvaneButtonVariant::secondary);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_model = new DevLogsModel(this);
    m_list = new DevLogsList(m_model, this);
    layout->addWidget(m_list, 1);

    auto *empty = new Themed<QLabel>(QStringLiteral("No logs yet"), this);
    empty->setObjectName(QStringLiteral("dev-logs-empty"));
    empty->setTextFormat(Qt::PlainText);
    empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    empty->setFont(voType(this).body.font());
    QPalette muted = empty->palette();
    muted.setColor(QPalette::WindowText, voColors(this).textSecondary);
    empty->setPalette(muted);
    // The palette and font set above are fixed copies of theme values, so they have to be set
    // again when the appearance changes. Without a theme at that moment the old ones stay.
    onAppearanceChanged(empty, [empty] {
        if (!themeOf(empty))
            return;
        QPalette p = empty->palette();
        p.setColor(QPalette::WindowText, voColors(empty).textSecondary);
        empty->setPalette(p);
        empty->setFont(voType(empty).body.font());
    });
    m_empty = empty;
    // Has the same stretch as the list. refresh() shows exactly one of the two, and that one gets
    // all the remaining height.
    layout->addWidget(m_empty, 1);

    // Observing starts before the first fill, so a record logged from here on leads to another
    // refresh.
    if (m_logger)
        m_logger->addObserver(m_follower);
    refresh();
}

DevLogsView::~DevLogsView()
{
    // The observer was registered by this view, so the view takes it off again; the logger is
    // shared and may live on.
    if (m_logger)
        m_logger->removeObserver(m_follower);
}

void DevLogsView::scheduleRefresh()
{
    // A record may arrive in the middle of anything (even a paint): rebuild
    // once, on the next turn of the event loop.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // If three records arrive in one turn, the first sets the flag and queues this call, the other
    // two return early, and a single refresh() reads all three. With this as its context the
    // queued call is dropped if the view is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void DevLogsView::refresh()
{
    // Cleared before the history is read, so a record logged while this runs can queue the next
    // refresh rather than being swallowed by the flag.
    m_refreshPending = false;
    std::vector<DevLogEntry> entries;
    if (m_logger) {
        const auto &history = m_logger->history();
        entries.reserve(history.size());
        for (auto it = history.rbegin(); it != history.rend(); ++it)
            entries.push_back({devLogCaption(*it), it->message});
    }
    // Must be worked out before the entries are moved into the model, since the vector's content
    // can't be relied on after that.
    const bool any = !entries.empty();
    m_model->setEntries(std::move(entries));
    m_list->setVisible(any);
    m_empty->setVisible(!any);
    // With an empty log both buttons get an empty function, so there is nothing to copy and no
    // question to confirm.
    m_copy->setOnPressed(any ? std::function<void()>([this] { copyAll(); }) : std::function<void()>());
    m_clear->setOnPressed(any ? std::function<void()>([this] { askToClear(); }) : std::function<void()>());
}

void DevLogsView::copyAll()
{
    if (!m_logger)
        return;
    QStringList lines;
    // Takes the logger's history at the moment of the press, so it can already include a record
    // the list has yet to show. Each line is the record's own text(), not the caption and message
    // from the list.
    const auto &history = m_logger->history();
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        lines << it->text();
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

namespace {

// Both parameters are taken by value because they must outlast the wait for the answer. The shared
// pointer keeps the logger alive, while the QPointer lets the view go and tells afterwards whether
// it did.
QCoro::Task<> confirmAndClear(QPointer<DevLogsView> view, std::shared_ptr<AppLogger> logger)
{
    SolvaneConfirmSpec question{
        QStringLiteral("Clear logs?"),
        QStringLiteral("Removes every entry from this device's log history. A field report filed "
                       "afterwards will not include them."),
        QStringLiteral("Clear")};
    QString key = QStringLiteral("solvane-confirm");
    QWidget *context = view;
    const bool confirmed = co_await showSolvaneConfirm(context, std::move(question), std::move(key));
    // If the view disappeared while the question was open, nothing is cleared, even on a yes. The
    // list is not touched here: it empties when onHistoryCleared() reaches the follower.
    if (confirmed && view)
        logger->clearHistory();
}

} // namespace

void DevLogsView::askToClear()
{
    if (m_logger)
        async::spawn(confirmAndClear(this, m_logger), QStringLiteral("clear logs"));
}

} // namespace vo

#include "moc_dev_logs_view.cpp"
