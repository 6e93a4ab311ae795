#include "app/features/field_report/field_report_composer.h"

#include "app/core/error/app_exception.h"
#include "app/core/session/acting_as_providers.h"
#include "app/design_system/art/kardel_line_painter.h"
#include "app/design_system/components/controls/control_animation.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_control.h"
#include "app/design_system/components/controls/solvane_text_label.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/components/paint/solvane_paint.h"
#include "app/design_system/icons/icon_font.h"
#include "app/design_system/motion/fade_opacity.h"
#include "app/design_system/theme/theme_access.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/field_report/app_frame_capture.h"
#include "app/features/field_report/report_annotator.h"
#include "app/features/field_report/report_capture.h"
#include "app/features/field_report/report_evidence.h"
#include "app/features/field_report/report_widgets.h"
#include "lib/async/spawn.h"
#include "lib/reactive/reactive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vo {

namespace {

using namespace std::chrono_literals;

constexpr auto kRevealLength = 360ms;
constexpr double kRevealShare = 0.4; // the summary shows during the first 40 % of the reveal
constexpr double kRevealRise = 0.12; // of its own height
constexpr int kMessageLimit = 2000;
constexpr QSize kThumbnailSize(96, 68);
constexpr char16_t kSafetyGlyph = 0xE0F9;
constexpr double kSafetyGlyphPx = 18;
constexpr char16_t kMarkupGlyph = 0xE1F9;
constexpr char16_t kCheckedGlyph = 0xE06C;
constexpr char16_t kUncheckedGlyph = 0xE13D;
constexpr char16_t kRefusedGlyph = 0xE077;

const QString kSendFailed = QStringLiteral("Couldn’t save that report on this device. Try again.");

// Whether the application's composer is open (or opening): a second request
// while it is does nothing. One per container, as the application is.
struct ComposerGate {
    bool open = false;
};

const reactive::Provider<std::shared_ptr<ComposerGate>> _composerGateProvider =
    reactive::Provider<std::shared_ptr<ComposerGate>>(
        QStringLiteral("_composerGateProvider"),
        [](reactive::Ref &) { return std::make_shared<ComposerGate>(); })
        .keepAlive();

// Shows its one child moved down by a share of its height and faded, for the reveal.
class RevealBox final : public QWidget {
public:
    RevealBox(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
    {
        child->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setProgress(double t)
    {
        m_t = std::clamp(t, 0.0, 1.0);
        place();
        setFadeOpacity(m_child, m_t);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_child->heightForWidth(width); }
    QSize sizeHint() const override { return QSize(m_child->sizeHint().width(), heightForWidth(width())); }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        const int h = m_child->heightForWidth(width());
        const int offset = int(std::round((1 - m_t) * kRevealRise * h));
        m_child->setGeometry(0, offset, width(), h);
    }
    QWidget *m_child;
    double m_t = 1;
};

// The blue notice that reports never reach the plant.
class SafetyNotice final : public ThemedWidget {
public:
    explicit SafetyNotice(QWidget *parent) : ThemedWidget(parent)
    {
        setObjectName(QStringLiteral("field-report-safety"));
        const VorantisSpacing &s = spacing();
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(int(s.md), int(s.md), int(s.md), int(s.md));
        row->setSpacing(int(s.sm));
        row->addWidget(new ReportGlyph(kSafetyGlyph, kSafetyGlyphPx, &VorantisColors::info, this), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(int(s.xs / 2));
        m_title = reportTextLabel(QStringLiteral("This goes to the Vorantis software team."),
                                  QStringLiteral("field-report-safety-title"), &VorantisTypography::labelStrong,
                                  &VorantisColors::textPrimary, this);
        m_body = reportTextLabel(
            QStringLiteral("It does NOT reach your plant. If the equipment itself is in trouble, or an alarm "
                           "needs action, tell your supervisor and use the plant’s alarm system."),
            QStringLiteral("field-report-safety-body"), &VorantisTypography::bodySmall,
            &VorantisColors::textSecondary, this);
        texts->addWidget(m_title);
        texts->addWidget(m_body);
        row->addLayout(texts, 1);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        ThemedWidget::resizeEvent(event);
        // Never squeezed below its wrapped text: in a short sheet the body
        // scrolls instead. The column of texts is not asked for its height at
        // its width when the sheet is short, so each text is told its own.
        const QMargins m = layout()->contentsMargins();
        const int textWidth =
            width() - m.left() - m.right() - int(std::ceil(kSafetyGlyphPx)) - layout()->spacing();
        for (QLabel *label : {m_title, m_body})
            label->setMinimumHeight(std::max(0, label->heightForWidth(textWidth)));
        const int needed = heightForWidth(width());
        if (needed > 0 && needed != minimumHeight())
            setMinimumHeight(needed);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), elevation().radiusRow,
                        withOpacity(colors().info, 0.10), withOpacity(colors().info, 0.45), 1);
    }

private:
    QLabel *m_title = nullptr;
    QLabel *m_body = nullptr;
};

// The still heartbeat line while the screen is read.
class GatheringLine final : public ThemedWidget {
public:
    explicit GatheringLine(QWidget *parent) : ThemedWidget(parent)
    {
        setFixedHeight(int(spacing().reportLineHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KardelLinePainter{0.42, 1.6, colors().accent, 0, 0.25}.paint(p, QSizeF(size()));
    }
};

// The picture scaled to cover its box from the top, with rounded corners.
class ThumbPicture final : public ThemedWidget {
public:
    ThumbPicture(const QByteArray &png, QWidget *parent) : ThemedWidget(parent)
    {
        m_image.loadFromData(png, "PNG");
        setFixedSize(kThumbnailSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), elevation().radiusChip, elevation().radiusChip);
        p.setClipPath(clip);
        p.fillRect(rect(), colors().canvas);
        if (m_image.isNull())
            return;
        const double scale = std::max(double(width()) / m_image.width(), double(height()) / m_image.height());
        const QSizeF drawn = QSizeF(m_image.size()) * scale;
        p.drawImage(QRectF(QPointF((width() - drawn.width()) / 2, 0), drawn), m_image);
    }

private:
    QImage m_image;
};

// A card that is one tap target; what it holds ignores the pointer.
class TapCard : public SolvaneControl {
public:
    explicit TapCard(QWidget *parent) : SolvaneControl(parent) {}
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        const int h = layout() ? layout()->totalHeightForWidth(width) : -1;
        return std::max(h, int(std::ceil(spacing().controlHeight)));
    }
    QSize sizeHint() const override
    {
        const QSize hint = layout() ? layout()->totalSizeHint() : QSize();
        return QSize(hint.width(), std::max(hint.height(), int(std::ceil(spacing().controlHeight))));
    }
    QSize minimumSizeHint() const override { return QSize(0, int(std::ceil(spacing().controlHeight))); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = m_selected ? 1.5 : 1;
        const QRectF box = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        QColor fill = m_selected ? withOpacity(colors().accent, 0.10) : colors().surfaceVariant;
        if (!m_selected && (isHovered() || isPressed()))
            fill = mixColor(fill, colors().textPrimary, isPressed() ? 0.08 : 0.04);
        paintRoundedBox(p, box, elevation().radiusRow, fill, m_selected ? colors().accent : colors().hairline,
                        w);
    }
    bool m_selected = false;
};

void passThrough(QWidget *w)
{
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// One problem category: a glyph, its title and what it means.
class CategoryRow final : public TapCard {
public:
    CategoryRow(const CategoryChoice &choice, QWidget *parent) : TapCard(parent)
    {
        setObjectName(QStringLiteral("field-report-category-") + reportCategoryWire(choice.category));
        setAccessibleRole(this, QAccessible::RadioButton);
        setAccessibleName(choice.title);
        setAccessibleDescription(choice.description);
        const VorantisSpacing &s = spacing();
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(int(s.md), int(s.sm + s.xs / 2), int(s.md), int(s.sm + s.xs / 2));
        row->setSpacing(int(s.md));
        m_glyph = new ReportGlyph(kUncheckedGlyph, 18, &VorantisColors::textTertiary, this);
        row->addWidget(m_glyph, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(int(s.xs / 2));
        m_title = reportTextLabel(choice.title, objectName() + QStringLiteral("-title"),
                                  &VorantisTypography::label, &VorantisColors::textPrimary, this);
        m_description = reportTextLabel(choice.description, objectName() + QStringLiteral("-description"),
                                        &VorantisTypography::caption, &VorantisColors::textSecondary, this);
        passThrough(m_title);
        passThrough(m_description);
        texts->addWidget(m_title);
        texts->addWidget(m_description);
        row->addLayout(texts, 1);
    }
    void setChosen(bool chosen)
    {
        setSelected(chosen);
        setAccessibleChecked(this, chosen);
        m_glyph->setGlyph(chosen ? kCheckedGlyph : kUncheckedGlyph,
                          chosen ? &VorantisColors::accent : &VorantisColors::textTertiary);
        QFont f = m_title->font();
        f.setWeight(chosen ? QFont::Bold : QFont::Medium);
        m_title->setFont(f);
    }

private:
    ReportGlyph *m_glyph;
    QLabel *m_title;
    QLabel *m_description;
};

// The typed words: two to four lines tall, 2000 characters at most.
class MessageField final : public ThemedWidget {
public:
    explicit MessageField(QWidget *parent) : ThemedWidget(parent), m_edit(new QPlainTextEdit(this))
    {
        setObjectName(QStringLiteral("field-report-message"));
        m_edit->setObjectName(QStringLiteral("field-report-message-edit"));
        m_edit->setPlaceholderText(QStringLiteral("e.g. the boiler gauge reads 0 but the panel says 118"));
        m_edit->setFrameShape(QFrame::NoFrame);
        m_edit->setTabChangesFocus(true);
        m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_edit->viewport()->setAutoFillBackground(false);
        m_edit->setAccessibleName(QStringLiteral("Anything you want to add? (optional)"));
        auto *layout = new QVBoxLayout(this);
        const int pad = int(spacing().sm);
        layout->setContentsMargins(pad, pad / 2, pad, pad / 2);
        layout->addWidget(m_edit);
        QObject::connect(m_edit, &QPlainTextEdit::textChanged, this, [this] { onChanged(); });
        m_edit->installEventFilter(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        restyle();
    }
    QPlainTextEdit *edit() const { return m_edit; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = m_edit->hasFocus();
        paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), elevation().radiusRow,
                        colors().surface, focused ? colors().accent : colors().border, focused ? 1.5 : 1);
    }
    void appearanceChanged() override
    {
        restyle();
        ThemedWidget::appearanceChanged();
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The border follows the field's focus.
        if (watched == m_edit && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut))
            update();
        return ThemedWidget::eventFilter(watched, e);
    }

private:
    void restyle()
    {
        m_edit->setFont(typography().body.font());
        QPalette pal = m_edit->palette();
        pal.setColor(QPalette::Text, colors().textPrimary);
        pal.setColor(QPalette::PlaceholderText, colors().textTertiary);
        pal.setColor(QPalette::Base, Qt::transparent);
        m_edit->setPalette(pal);
        fitLines();
    }
    void onChanged()
    {
        const QString text = m_edit->toPlainText();
        if (text.size() > kMessageLimit) {
            const QSignalBlocker quiet(m_edit);
            QTextCursor cursor = m_edit->textCursor();
            const int at = std::min(cursor.position(), kMessageLimit);
            m_edit->setPlainText(text.left(kMessageLimit));
            cursor = m_edit->textCursor();
            cursor.setPosition(at);
            m_edit->setTextCursor(cursor);
        }
        fitLines();
    }
    void fitLines()
    {
        const QFontMetricsF fm(m_edit->font());
        int lines = 0;
        for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next())
            lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
        lines = std::clamp(lines, 2, 4);
        const int margins = int(m_edit->document()->documentMargin() * 2) +
                            layout()->contentsMargins().top() + layout()->contentsMargins().bottom();
        const int h = int(std::ceil(lines * fm.lineSpacing())) + margins + 2;
        if (h != height()) {
            setFixedHeight(h);
            updateGeometry();
        }
    }
    QPlainTextEdit *m_edit;
};

} // namespace

// ---- rules ---------------------------------------------------------------------

ReportCategory suggestedCategory(const FieldReport &report)
{
    const auto &panels = report.page.panels;
    const bool failing = std::any_of(panels.begin(), panels.end(),
                                     [](const ReportPanel &p) { return p.state == ReportPanelState::error; });
    return failing ? ReportCategory::wontLoad : ReportCategory::other;
}

ComposerHeader composerHeaderFor(ComposerStage stage, const std::optional<ReportFiling> &filing)
{
    if (stage == ComposerStage::sent && filing && filing->kind == ReportFiling::Kind::refused)
        return {QStringLiteral("Report not filed"),
                QStringLiteral("It was turned down, so nothing was kept.")};
    if (stage == ComposerStage::sent)
        return {QStringLiteral("Report filed"), QStringLiteral("Thank you — we have everything we need.")};
    return {QStringLiteral("Field report"),
            QStringLiteral("Everything about this screen is already attached.")};
}

ComposerFooter composerFooterFor(ComposerStage stage)
{
    switch (stage) {
    case ComposerStage::gathering:
        return {QStringLiteral("Send report"), false, false};
    case ComposerStage::captureFailed:
    case ComposerStage::ready:
        return {QStringLiteral("Send report"), true, false};
    case ComposerStage::sending:
        return {QStringLiteral("Sending…"), false, false};
    case ComposerStage::sent:
        break;
    }
    return {QStringLiteral("Done"), true, false};
}

ComposerReceipt composerReceiptFor(const ReportFiling &filing)
{
    ComposerReceipt r;
    switch (filing.kind) {
    case ReportFiling::Kind::queued:
        r.heading = QStringLiteral("Saved on this device");
        r.body = QStringLiteral(
            "There is no connection right now, so it is queued. It sends itself as soon as you "
            "are back online — you can close the app.");
        return r;
    case ReportFiling::Kind::refused:
        r.heading = QStringLiteral("Not accepted");
        r.body =
            QStringLiteral("The Vorantis software team’s service refused this report for good, so it was not "
                           "kept on this device. If the problem goes on, use Contact support in Help & "
                           "feedback.");
        r.refused = true;
        return r;
    case ReportFiling::Kind::delivered:
        break;
    }
    const std::optional<ReportReceipt> &receipt = filing.receipt;
    r.heading = receipt && receipt->humanId ? *receipt->humanId : QStringLiteral("Saved on this device");
    r.body =
        receipt && receipt->slackPosted
            ? QStringLiteral("Filed with the Vorantis software team and posted to #solvane. Everything about "
                             "that screen went with it.")
            : QStringLiteral(
                  "Filed with the Vorantis software team. Everything about that screen went with it.");
    if (receipt && receipt->duplicate)
        r.duplicateLine = QStringLiteral("This one had already reached us — no second copy was made.");
    return r;
}

QString composerSendErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ActingReadOnlyException &e) {
        return e.message();
    } catch (const AuthException &e) {
        if (e.reason == AuthFailureReason::actingReadOnly)
            return e.message();
    } catch (...) {
    }
    return kSendFailed;
}

const std::vector<CategoryChoice> &composerCategories()
{
    static const std::vector<CategoryChoice> choices{
        {ReportCategory::wrongReading, QStringLiteral("A reading looks wrong"),
         QStringLiteral("A number, colour or status does not match the plant.")},
        {ReportCategory::wontLoad, QStringLiteral("Something will not load"),
         QStringLiteral("A panel, page or list is blank, stuck or failing.")},
        {ReportCategory::other, QStringLiteral("Something else"),
         QStringLiteral("Anything else — including an idea.")},
    };
    return choices;
}

// ---- the composer ------------------------------------------------------------

FieldReportComposer::FieldReportComposer(reactive::Container &container,
                                         async::SharedTask<FieldReport> capture,
                                         std::function<FieldReport()> fallback, QWidget *parent)
    : ThemedWidget(parent), m_container(container), m_fallback(std::move(fallback))
{
    setObjectName(QStringLiteral("field-report-composer"));
    const VorantisSpacing &s = spacing();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(int(s.xl), int(s.lg), int(s.xl), int(s.xl));
    column->setSpacing(int(s.lg));

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(int(s.sm));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(int(s.xs));
    m_title = reportTextLabel({}, QStringLiteral("field-report-title"), &VorantisTypography::titleLarge,
                              &VorantisColors::textPrimary, this);
    setAccessibleRole(m_title, QAccessible::Heading);
    m_subtitle = reportTextLabel({}, QStringLiteral("field-report-subtitle"), &VorantisTypography::body,
                                 &VorantisColors::textSecondary, this);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titleRow->addLayout(titles, 1);
    titleRow->addWidget(new SolvaneDialogCloseButton(this), 0, Qt::AlignTop);
    column->addLayout(titleRow);

    column->addWidget(new SafetyNotice(this));

    m_scroll = new FittingScroll(this);
    m_scroll->setObjectName(QStringLiteral("field-report-scroll"));
    m_bodyHost = new FittedColumn;
    m_bodyHost->setObjectName(QStringLiteral("field-report-body"));
    m_bodyHost->setAutoFillBackground(false);
    auto *hostLayout = new QVBoxLayout(m_bodyHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidget(m_bodyHost);
    m_bodyHost->setAutoFillBackground(false); // the dialog's surface shows through
    column->addWidget(m_scroll, 1);

    m_footer = new SolvaneButton(QStringLiteral("Send report"), this);
    m_footer->setObjectName(QStringLiteral("field-report-send"));
    m_footer->setLarge(true);
    m_footer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_footer);

    m_revealAnimation = std::make_unique<ControlAnimation>([this] {
        if (auto *box = static_cast<RevealBox *>(m_reveal.data()))
            box->setProgress(m_revealAnimation->value() / kRevealShare);
    });

    rebuildBody();
    async::spawn(awaitCapture(QPointer<FieldReportComposer>(this), std::move(capture)),
                 QStringLiteral("field report capture"));
}

FieldReportComposer::~FieldReportComposer() = default;

ComposerStage FieldReportComposer::stage() const
{
    if (m_filing)
        return ComposerStage::sent;
    if (m_sending)
        return ComposerStage::sending;
    if (m_captureFailed)
        return ComposerStage::captureFailed;
    if (!m_report)
        return ComposerStage::gathering;
    return ComposerStage::ready;
}

QCoro::Task<> FieldReportComposer::awaitCapture(QPointer<FieldReportComposer> self,
                                                async::SharedTask<FieldReport> capture)
{
    std::optional<FieldReport> report;
    try {
        report = co_await capture;
    } catch (...) {
        report.reset();
    }
    // The capture runs on when the composer went first; its report is dropped then.
    if (!self)
        co_return;
    if (report)
        self->onCaptured(std::move(*report));
    else
        self->onCaptureFailed();
}

void FieldReportComposer::onCaptured(FieldReport report)
{
    m_category = suggestedCategory(report);
    m_report = std::move(report);
    rebuildBody();
    m_revealAnimation->jumpTo(0);
    if (auto *box = static_cast<RevealBox *>(m_reveal.data()))
        box->setProgress(0);
    m_revealAnimation->animateTo(1, kRevealLength, QEasingCurve(QEasingCurve::Linear));
}

void FieldReportComposer::onCaptureFailed()
{
    // The form still stands, on the capture's fixed values, so the problem can be told.
    m_captureFailed = true;
    if (m_fallback)
        m_report = m_fallback();
    m_category = ReportCategory::other;
    rebuildBody();
}

void FieldReportComposer::selectCategory(ReportCategory category)
{
    if (!m_report || m_sending || m_filing)
        return;
    m_category = category;
    syncCategories();
}

void FieldReportComposer::setMarkup(ReportMarkup markup)
{
    m_markup = std::move(markup);
    syncThumbnail();
}

void FieldReportComposer::syncHeader()
{
    const ComposerHeader h = composerHeaderFor(stage(), m_filing);
    m_title->setText(h.title);
    m_subtitle->setText(h.subtitle);
}

void FieldReportComposer::syncFooter()
{
    const ComposerFooter f = composerFooterFor(stage());
    m_footer->setLabel(f.label);
    m_footer->setLoading(f.busy);
    if (!f.enabled)
        m_footer->setOnPressed({});
    else if (stage() == ComposerStage::sent)
        m_footer->setOnPressed([this] { closeModal(this); });
    else
        m_footer->setOnPressed([this] { send(); });
}

void FieldReportComposer::syncErrorLine()
{
    if (!m_errorLine)
        return;
    m_errorLine->setText(m_errorText.value_or(QString()));
    m_errorLine->setVisible(m_errorText.has_value());
}

void FieldReportComposer::syncCategories()
{
    for (size_t i = 0; i < m_categoryRows.size() && i < composerCategories().size(); ++i)
        if (auto *row = static_cast<CategoryRow *>(m_categoryRows[i].data()))
            row->setChosen(composerCategories()[i].category == m_category);
}

void FieldReportComposer::syncThumbnail()
{
    if (!m_thumbnailSummary)
        return;
    m_thumbnailSummary->setText(
        m_markup.isEmpty()
            ? QStringLiteral("Circle what is wrong, or hide anything that must not leave the plant.")
            : m_markup.summary());
    updateGeometry();
}

QWidget *FieldReportComposer::buildForm(QWidget *parent)
{
    const VorantisSpacing &s = spacing();
    auto *form = new FittedColumn(parent);
    auto *col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(int(s.md));
    const FieldReport &report = *m_report;

    if (m_captureFailed)
        col->addWidget(reportTextLabel(
            QStringLiteral("The app could not read this screen’s state. You can still describe "
                           "the problem below and send it."),
            QStringLiteral("field-report-capture-failed"), &VorantisTypography::body,
            &VorantisColors::warningText, form));

    if (report.screenshot) {
        auto *card = new TapCard(form);
        card->setObjectName(QStringLiteral("field-report-thumbnail"));
        setAccessibleRole(card, QAccessible::Button);
        card->setAccessibleName(QStringLiteral("Mark it up"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(int(s.sm), int(s.sm), int(s.md), int(s.sm));
        row->setSpacing(int(s.md));
        row->addWidget(new ThumbPicture(*report.screenshot, card), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(int(s.xs / 2));
        auto *mark =
            reportTextLabel(QStringLiteral("Mark it up"), QStringLiteral("field-report-thumbnail-title"),
                            &VorantisTypography::labelStrong, &VorantisColors::textPrimary, card);
        auto *summary = reportTextLabel({}, QStringLiteral("field-report-thumbnail-summary"),
                                        &VorantisTypography::caption, &VorantisColors::textSecondary, card);
        passThrough(mark);
        passThrough(summary);
        texts->addWidget(mark);
        texts->addWidget(summary);
        row->addLayout(texts, 1);
        row->addWidget(new ReportGlyph(kMarkupGlyph, 20, &VorantisColors::accent, card), 0, Qt::AlignVCenter);
        card->setOnActivate([this] { openAnnotator(); });
        m_thumbnail = card;
        m_thumbnailSummary = summary;
        col->addWidget(card);
    }

    auto *attached = new FittedColumn;
    attached->setObjectName(QStringLiteral("field-report-attached"));
    auto *attachedCol = new QVBoxLayout(attached);
    attachedCol->setContentsMargins(0, 0, 0, 0);
    attachedCol->setSpacing(int(s.xs));
    auto *heading = new QHBoxLayout;
    heading->setSpacing(int(s.xs + s.xs / 2));
    heading->addWidget(new ReportGlyph(kCheckedGlyph, 16, &VorantisColors::ok, attached), 0,
                       Qt::AlignVCenter);
    heading->addWidget(reportTextLabel(QStringLiteral("Attached automatically"),
                                       QStringLiteral("field-report-attached-title"),
                                       &VorantisTypography::titleSmall, &VorantisColors::textPrimary,
                                       attached),
                       1);
    attachedCol->addLayout(heading);
    attachedCol->addWidget(
        reportTextLabel(evidenceSummary(report), QStringLiteral("field-report-attached-summary"),
                        &VorantisTypography::caption, &VorantisColors::textSecondary, attached));
    attachedCol->addWidget(
        reportTextLabel(alwaysIncludedLine(report), QStringLiteral("field-report-always-included"),
                        &VorantisTypography::caption, &VorantisColors::textTertiary, attached));
    auto *reveal = new RevealBox(attached, form);
    reveal->setProgress(m_revealAnimation->value() / kRevealShare);
    m_reveal = reveal;
    col->addWidget(reveal);

    col->addSpacing(int(s.xs));
    col->addWidget(reportTextLabel(QStringLiteral("What kind of problem is it?"),
                                   QStringLiteral("field-report-kind-label"), &VorantisTypography::titleSmall,
                                   &VorantisColors::textPrimary, form));
    m_categoryRows.clear();
    for (const CategoryChoice &choice : composerCategories()) {
        auto *row = new CategoryRow(choice, form);
        const ReportCategory c = choice.category;
        row->setOnActivate([this, c] { selectCategory(c); });
        m_categoryRows.push_back(row);
        col->addWidget(row);
    }
    syncCategories();

    col->addSpacing(int(s.xs));
    col->addWidget(reportTextLabel(QStringLiteral("Anything you want to add? (optional)"),
                                   QStringLiteral("field-report-message-label"),
                                   &VorantisTypography::titleSmall, &VorantisColors::textPrimary, form));
    auto *message = new MessageField(form);
    message->edit()->setPlainText(m_message);
    QObject::connect(message->edit(), &QPlainTextEdit::textChanged, this,
                     [this, edit = message->edit()] { m_message = edit->toPlainText(); });
    m_messageField = message->edit();
    col->addWidget(message);
    m_errorLine = reportTextLabel({}, QStringLiteral("field-report-error"), &VorantisTypography::caption,
                                  &VorantisColors::alarmText, form);
    col->addWidget(m_errorLine);
    syncErrorLine();
    syncThumbnail();
    return form;
}

QWidget *FieldReportComposer::buildReceipt(QWidget *parent)
{
    const VorantisSpacing &s = spacing();
    const ComposerReceipt r = composerReceiptFor(*m_filing);
    auto *view = new FittedColumn(parent);
    view->setObjectName(QStringLiteral("field-report-receipt"));
    auto *col = new QVBoxLayout(view);
    col->setContentsMargins(0, int(s.sm), 0, 0);
    col->setSpacing(int(s.sm));
    auto *heading = new QHBoxLayout;
    heading->setSpacing(int(s.sm));
    heading->addWidget(new ReportGlyph(r.refused ? kRefusedGlyph : kCheckedGlyph, 22,
                                       r.refused ? &VorantisColors::warning : &VorantisColors::ok, view),
                       0, Qt::AlignVCenter);
    heading->addWidget(reportTextLabel(r.heading, QStringLiteral("field-report-receipt-heading"),
                                       &VorantisTypography::title, &VorantisColors::textPrimary, view),
                       1);
    col->addLayout(heading);
    col->addWidget(reportTextLabel(r.body, QStringLiteral("field-report-receipt-body"),
                                   &VorantisTypography::body, &VorantisColors::textSecondary, view));
    if (r.duplicateLine)
        col->addWidget(reportTextLabel(*r.duplicateLine, QStringLiteral("field-report-receipt-duplicate"),
                                       &VorantisTypography::body, &VorantisColors::textSecondary, view));
    return view;
}

void FieldReportComposer::rebuildBody()
{
    auto *layout = static_cast<QVBoxLayout *>(m_bodyHost->layout());
    if (m_body) {
        layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_thumbnail = nullptr;
    m_thumbnailSummary = nullptr;
    m_messageField = nullptr;
    m_errorLine = nullptr;
    m_reveal = nullptr;
    m_categoryRows.clear();

    QWidget *body = nullptr;
    switch (stage()) {
    case ComposerStage::gathering: {
        body = new FittedColumn(m_bodyHost);
        body->setObjectName(QStringLiteral("field-report-gathering"));
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(int(spacing().sm));
        col->addWidget(new GatheringLine(body));
        col->addWidget(reportTextLabel(QStringLiteral("Reading this screen…"),
                                       QStringLiteral("field-report-reading"), &VorantisTypography::body,
                                       &VorantisColors::textSecondary, body));
        break;
    }
    case ComposerStage::captureFailed:
    case ComposerStage::ready:
    case ComposerStage::sending:
        if (m_report)
            body = buildForm(m_bodyHost);
        else
            body = reportTextLabel(
                QStringLiteral("The app could not read this screen’s state. You can still describe the "
                               "problem below and send it."),
                QStringLiteral("field-report-capture-failed"), &VorantisTypography::body,
                &VorantisColors::warningText, m_bodyHost);
        break;
    case ComposerStage::sent:
        body = buildReceipt(m_bodyHost);
        break;
    }
    m_body = body;
    layout->addWidget(body);
    body->show();
    syncHeader();
    syncFooter();
    refit();
}

void FieldReportComposer::refit()
{
    // The scroll area keeps what it holds to itself: the column learns of the
    // new height only when told, and the sheet or dialog from the column.
    m_bodyHost->layout()->invalidate();
    m_scroll->updateGeometry();
    layout()->invalidate();
    updateGeometry();
}

void FieldReportComposer::send()
{
    if (!m_report || m_sending || m_filing)
        return;
    m_sending = true;
    m_errorText.reset();
    syncErrorLine();
    syncFooter();
    if (m_messageField)
        m_messageField->setReadOnly(true);
    async::spawn(runSend(QPointer<FieldReportComposer>(this), &m_container, *m_report),
                 QStringLiteral("field report send"));
}

QCoro::Task<> FieldReportComposer::runSend(QPointer<FieldReportComposer> self, reactive::Container *container,
                                           FieldReport captured)
{
    const QColor accent = voColors(self).accent;
    const ReportCategory category = self->m_category;
    const QString message = self->m_message.trimmed();
    const ReportMarkup markup = self->m_markup;
    std::optional<ReportFiling> filing;
    std::exception_ptr failure;
    try {
        requireActionsAllowedBy([container] { return container->read(actingAsProvider); });
        FieldReport report = captured.withUserInput(category, message);
        // A marked picture goes baked or not at all, never unmarked.
        if (report.screenshot && !markup.isEmpty())
            report = report.withScreenshot(bakeMarkup(*report.screenshot, markup, accent));
        std::shared_ptr<ReportOutboxDrainer> drainer = container->read(reportOutboxDrainerProvider);
        filing = co_await drainer->file(std::move(report));
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed meanwhile: the report went to the outbox all the same.
    if (!self)
        co_return;
    self->m_sending = false;
    if (filing) {
        self->m_filing = std::move(filing);
        self->rebuildBody();
        co_return;
    }
    self->m_errorText = composerSendErrorText(failure);
    if (self->m_messageField)
        self->m_messageField->setReadOnly(false);
    self->syncErrorLine();
    self->syncFooter();
    self->refit();
}

void FieldReportComposer::openAnnotator()
{
    if (!m_report || !m_report->screenshot || m_sending || m_filing)
        return;
    async::spawn(runAnnotator(QPointer<FieldReportComposer>(this)), QStringLiteral("field report markup"));
}

QCoro::Task<> FieldReportComposer::runAnnotator(QPointer<FieldReportComposer> self)
{
    const QByteArray picture = *self->m_report->screenshot;
    ReportMarkup current = self->m_markup;
    QWidget *context = self;
    std::optional<ReportMarkup> edited = co_await showReportAnnotator(context, std::move(current), picture);
    if (self && edited)
        self->setMarkup(std::move(*edited));
}

QSize FieldReportComposer::sizeHint() const
{
    const int w = std::max(layout()->totalSizeHint().width(), 480);
    return QSize(w, heightForWidth(w));
}

int FieldReportComposer::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

// ---- opening -------------------------------------------------------------------

QCoro::Task<> showFieldReport(QWidget *context, reactive::Container &container,
                              std::optional<qint64> suspectPanelId)
{
    const std::shared_ptr<ComposerGate> gate = container.read(_composerGateProvider);
    if (!context || container.read(reportingSuppressedProvider) || gate->open)
        co_return;
    gate->open = true;
    struct Closed {
        ComposerGate &gate;
        ~Closed() { gate.open = false; }
    } closed{*gate};
    QPointer<QWidget> opener(context);
    QWidget *window = context->window();
    const SolvaneFormFactor form = formFactorOf(window);
    const ReportMediaFacts media{QSizeF(window->size()), window->devicePixelRatioF(), 1.0};

    // The picture first: the composer is not in it.
    std::shared_ptr<AppFrameCapture> frames = container.read(appFrameCaptureProvider);
    const std::optional<QByteArray> png = co_await frames->capture();
    if (!opener)
        co_return;

    std::shared_ptr<ReportCapture> capture = container.read(reportCaptureProvider);
    async::SharedTask<FieldReport> pending(capture->capture(media, png, suspectPanelId));
    std::function<FieldReport()> fallback = [png] {
        FieldReport r = fallbackFieldReport(QDateTime::currentDateTime());
        if (png && png->size() <= ReportCapture::kScreenshotLimit)
            r.screenshot = png;
        return r;
    };
    reactive::Container *c = &container;
    ModalBuilder composer = [c, pending, fallback](QWidget *parent) -> QWidget * {
        return new FieldReportComposer(*c, pending, fallback, parent);
    };
    if (form == SolvaneFormFactor::compact) {
        ModalBuilder sheet = [composer](QWidget *parent) -> QWidget * {
            auto *handle = new SheetWithDismissHandle(parent);
            handle->setContent(composer(handle));
            return handle;
        };
        co_await showSolvaneBottomSheet<QVariant>(opener, std::move(sheet));
        co_return;
    }
    const QSizeF max(form == SolvaneFormFactor::large ? 680 : 560, 760);
    ModalBuilder dialog = [composer, max](QWidget *parent) -> QWidget * {
        auto *frame = new SolvaneDialog(max, parent);
        frame->setObjectName(QStringLiteral("field-report-dialog"));
        auto *scope = new SolvaneDialogScope(frame);
        frame->setChild(scope);
        scope->setChild(composer(scope));
        return frame;
    };
    ModalTransitionBuilder fade = fadeInTransition;
    co_await showSolvaneGeneralDialog<QVariant>(opener, std::move(dialog), std::move(fade));
}

} // namespace vo

#include "moc_field_report_composer.cpp"
