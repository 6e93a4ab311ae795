/*
 * Builds the release notes page: a centred column with a title, the version, a scrolling list and
 * the Continue button. The constructor makes the fixed parts and starts two listeners; one fills
 * the version label when the version is known, the other has showNotes rebuild the list when the
 * unseen notes change. Continue calls dismiss, which marks the release seen and leaves the page.
 * The column is in no layout, so resizeEvent has to place it.
 */
#include "app/features/whats_new/whats_new_screen.h"

#include "app/core/update/app_version.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/theme/text_scale.h"
#include "app/design_system/tokens/spacing.h"
#include "app/features/whats_new/whats_new.h"
#include "app/routing/app_router_provider.h"
#include "lib/router/router.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vo {

namespace {

QLabel *styledLabel(const QString &text, const TextStyle &style, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps Qt from reading markup into a string that happens to look like it.
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.font(TextScale::of(parent)));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

} // namespace

WhatsNewScreen::WhatsNewScreen(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(&container), m_column(new QWidget(this))
{
    setObjectName(QStringLiteral("whats-new-screen"));
    const auto &s = spacing();
    m_column->setObjectName(QStringLiteral("whats-new-column"));

    auto *col = new QVBoxLayout(m_column);
    col->setSpacing(0);
    auto *title =
        styledLabel(QStringLiteral("What's new"), typography().titleLarge, colors().textPrimary, m_column);
    title->setObjectName(QStringLiteral("whats-new-title"));
    setAccessibleRole(title, QAccessible::Heading);
    col->addWidget(title);
    auto *version = styledLabel(QString(), typography().body, colors().textSecondary, m_column);
    version->setObjectName(QStringLiteral("whats-new-version"));
    // Hidden until the listener below has a version, so no empty line shows in the meantime.
    version->hide();
    col->addWidget(version);
    col->addSpacing(int(s.lg));

    auto *scroll = new QScrollArea(m_column);
    scroll->setObjectName(QStringLiteral("whats-new-list"));
    // The notes hold no control: the list takes focus so that the keyboard can scroll it.
    nameScrollPane(scroll, QStringLiteral("What's new"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent: setWidget below hands it to the scroll area, which then owns it.
    auto *listPage = new QWidget;
    listPage->setAutoFillBackground(false);
    m_list = new QVBoxLayout(listPage);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(int(s.lg));
    // The stretch stays the last item: it pushes short notes to the top, and showNotes inserts
    // before it.
    m_list->addStretch(1);
    scroll->setWidget(listPage);
    col->addWidget(scroll, 1);
    col->addSpacing(int(s.lg));

    auto *next = new SolvaneButton(QStringLiteral("Continue"), m_column);
    next->setObjectName(QStringLiteral("whats-new-continue"));
    next->setLarge(true);
    // The guarded pointer turns null when the screen is destroyed, so a late press does nothing.
    QPointer<WhatsNewScreen> self(this);
    next->setOnPressed([self] {
        if (self)
            self->dismiss();
    });
    col->addWidget(next);

    reactive::listen(
        container, appVersionProvider, version,
        [version](const reactive::AsyncValue<QString> &value) {
            // Shown once known; kept while it reloads.
            if (const QString *v = value.valueOrNull()) {
                version->setText(QStringLiteral("Vorantis ") + *v);
                version->show();
            }
        },
        true);
    reactive::listen(
        container, unseenReleaseNotesProvider, this,
        [this](const std::vector<ReleaseNoteEntry> &notes) { showNotes(notes); }, true);
}

void WhatsNewScreen::dismiss()
{
    reactive::Container &c = *m_container;
    // The release number is stored rather than the newest note's, so releases without bullets
    // count as seen too.
    c.notifier(lastSeenReleaseSeqProvider).markSeen(c.read(releaseSeqProvider));
    std::shared_ptr<router::Router> router = c.read(appRouterProvider);
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/"));
}

void WhatsNewScreen::showNotes(const std::vector<ReleaseNoteEntry> &notes)
{
    // An unchanged list keeps its widgets. m_shown starts empty, so a first empty list also ends
    // here.
    if (notes == m_shown)
        return;
    m_shown = notes;
    // Everything but the closing stretch.
    while (m_list->count() > 1) {
        // takeAt gives up only the layout item, so the widget and the item are deleted one by one.
        QLayoutItem *item = m_list->takeAt(0);
        delete item->widget();
        delete item;
    }
    QWidget *page = m_list->parentWidget();
    int at = 0;
    for (const ReleaseNoteEntry &entry : notes) {
        // The index is the next free place before the stretch. Two entries give entry 0, divider 1
        // and entry 2, and the stretch moves to 3; a lone entry gets no divider.
        if (at > 0) {
            auto *divider = new SolvaneRowDivider(page);
            divider->setObjectName(QStringLiteral("whats-new-divider"));
            m_list->insertWidget(at++, divider);
        }
        m_list->insertWidget(at++, entryWidget(entry, page));
    }
}

QWidget *WhatsNewScreen::entryWidget(const ReleaseNoteEntry &entry, QWidget *parent)
{
    const auto &s = spacing();
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("whats-new-entry"));
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(int(s.sm));
    for (const QString &bullet : entry.bullets) {
        auto *row = new QHBoxLayout;
        row->setSpacing(int(s.sm));
        auto *mark = styledLabel(QStringLiteral("\u2022"), typography().body, colors().accent, box);
        mark->setObjectName(QStringLiteral("whats-new-bullet-mark"));
        // The mark is decoration: a screen reader gets the bullet's text alone.
        hideFromAccessibility(mark);
        // With wrapped text the mark stays beside the first line instead of centring on the whole
        // block.
        row->addWidget(mark, 0, Qt::AlignTop);
        auto *text = styledLabel(bullet, typography().body, colors().textPrimary, box);
        text->setObjectName(QStringLiteral("whats-new-bullet"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        rows->addLayout(row);
    }
    return box;
}

void WhatsNewScreen::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // A centred column no wider than the content width, inside the window's gutters.
    const auto &s = spacing();
    const double gutter = s.gutterFor(formFactorOf(this));
    // For example, a width of 1000 with gutters of 24 and a limit of 720 gives an inner width of
    // 952, a column of 720 and x = 140. A window narrower than its gutters gives 0, not a negative
    // width.
    const double inner = std::max(0.0, width() - 2 * gutter);
    const double columnWidth = std::min(inner, s.readableMaxWidth);
    const int x = int((width() - columnWidth) / 2);
    m_column->layout()->setContentsMargins(0, int(s.xl), 0, int(s.xl));
    m_column->setGeometry(x, 0, int(columnWidth), height());
}

void WhatsNewScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), colors().background);
}

} // namespace vo

#include "moc_whats_new_screen.cpp"
