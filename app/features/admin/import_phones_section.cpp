/*
 * Opens a sheet that first runs the import dry, shows for each site what would be copied, and
 * writes only when Import is pressed. run() makes both kinds of request: it marks the sheet busy,
 * redraws it, waits, stores the outcome and redraws. rebuild() derives the body and its buttons
 * from m_busy, m_report and m_error, so these must be set before it is called. When an import's
 * answer is lost, a new dry run is compared with the preview to find out what happened.
 */
#include "app/features/admin/import_phones_section.h"

#include "app/core/error/app_exception.h"
#include "app/core/error/team_error_text.h"
#include "app/core/sites/site_providers.h"
#include "app/design_system/components/controls/row_progress_circle.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/features/admin/orbend_admin_client.h"
#include "lib/async/spawn.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>

namespace vo {

namespace {

// Falls back to the slug while the site list isn't loaded, and when the site isn't in it or has an
// empty name.
QString siteName(reactive::Container &container, const QString &slug)
{
    const auto &clients = container.read(clientsProvider);
    if (const SiteList *sites = clients.valueOrNull())
        for (const Site &s : *sites)
            if (s.slug == slug)
                return s.name.isEmpty() ? slug : s.name;
    return slug;
}

} // namespace

SolvaneSettingRow *importPhonesRow(reactive::Container &container, QWidget *parent)
{
    auto *row = new SolvaneSettingRow(QStringLiteral("Import on-call phone numbers"), parent);
    row->setObjectName(QStringLiteral("import-phones-row"));
    row->setKind(SolvaneRowKind::action);
    row->setSubtitle(QStringLiteral("Shows what would change first. Nothing is written until you tap Import."));
    reactive::Container *c = &container;
    QPointer<SolvaneSettingRow> self(row);
    row->setOnTap([c, self] {
        if (!self)
            return;
        // Making the sheet already sends the dry run, from its constructor.
        ModalBuilder builder = [c](QWidget *p) { return new ImportPhonesSheet(*c, p); };
        async::spawn(showAdaptiveModalValue(self, std::move(builder)), QStringLiteral("import-phones"));
    });
    return row;
}

ImportPhonesSheet::ImportPhonesSheet(reactive::Container &container, QWidget *parent)
    : ThemedWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("import-phones-sheet"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Also builds the first body, so m_layout must exist by now.
    run(true);
}

// The sheet passes on the size of its current body, and rebuild() calls updateGeometry() after
// each swap so that the layouts ask again. Before the first body the answer is an invalid size.
QSize ImportPhonesSheet::sizeHint() const
{
    return m_body ? m_body->sizeHint() : QSize();
}

int ImportPhonesSheet::heightForWidth(int width) const
{
    return m_body ? m_body->heightForWidth(width) : 0;
}

namespace import_phones {

// The import is sent once. When its answer is lost (writeOutcomeUnknown) a
// dry run is read, which writes nothing, and tells what came of it: the
// numbers it was to copy are in, still to import, or some of each.
struct Outcome {
    std::optional<ImportPhonesReport> report; // none: the one shown stays
    std::optional<QString> error;
};

// preview is the dry run the import was started from, and failure the error it ended with. The
// outcome carries the report to show next and, unless the import proved to be made, a text about
// what is known.
QCoro::Task<Outcome> settleLostImport(std::shared_ptr<OrbendAdminClient> client, ImportPhonesReport preview,
                                      std::exception_ptr failure)
{
    std::optional<ImportPhonesReport> readBack;
    try {
        auto reading = client->importPhones(true);
        readBack = co_await std::move(reading);
    } catch (...) {
        // No report is handed back, so the preview stays on the sheet and Import can be pressed
        // again.
        co_return Outcome{std::nullopt, QStringLiteral("The import's answer was lost and the numbers could not be "
                                                       "read again, so some may have been imported. Importing "
                                                       "again never replaces a number.")};
    }
    // readBack has a value here, since the handler above returns.
    switch (importPhonesSeen(preview, *readBack)) {
    case ImportPhonesSeen::done:
        // The new dry run would only show that nothing is left; the preview marked as made tells
        // what was copied.
        co_return Outcome{importPhonesMade(preview), std::nullopt};
    case ImportPhonesSeen::notDone:
        // The new dry run replaces the preview and, being a dry run with numbers still to copy,
        // offers Import again.
        co_return Outcome{std::move(readBack), teamErrorText(failure)};
    case ImportPhonesSeen::cannotTell:
        break;
    }
    co_return Outcome{std::move(readBack),
                      QStringLiteral("The import's answer was lost and some numbers may have been imported. The "
                                     "sites below show what is still to import; importing again never replaces a "
                                     "number.")};
}

// `shown`: whether the sheet is still there to tell; a closed sheet reads nothing back.
QCoro::Task<Outcome> runImport(std::shared_ptr<OrbendAdminClient> client, bool dryRun,
                               std::optional<ImportPhonesReport> preview, std::function<bool()> shown)
{
    Outcome outcome;
    std::exception_ptr failure;
    try {
        auto importing = client->importPhones(dryRun);
        outcome.report = co_await std::move(importing);
    } catch (...) {
        // Handled after the block, as co_await isn't allowed in a handler.
        failure = std::current_exception();
    }
    if (!failure)
        co_return outcome;
    // Settling needs a real import, a preview to compare with and a failure that leaves the
    // outcome open. shown is a function because it has to be asked now, after the wait, when the
    // sheet may have closed.
    if (!dryRun && preview && writeOutcomeUnknown(failure) && shown()) {
        auto settling = settleLostImport(std::move(client), std::move(*preview), failure);
        co_return co_await std::move(settling);
    }
    outcome.error = teamErrorText(failure);
    co_return outcome;
}

} // namespace import_phones

void ImportPhonesSheet::run(bool dryRun)
{
    // Set before rebuild(), which gives the buttons no callback while busy. So neither a second
    // run nor closing by button is possible until the outcome is in.
    m_busy = true;
    // The old error goes, but m_report stays: during an import the preview remains on show behind
    // the loading button.
    m_error.reset();
    rebuild();
    // The values are parameters so that they live in the coroutine's frame; captures would end
    // with the closure when run() returns, while the coroutine still waits.
    auto go = [](QPointer<ImportPhonesSheet> self, std::shared_ptr<OrbendAdminClient> client, bool dryRun,
                 std::optional<ImportPhonesReport> preview) -> QCoro::Task<> {
        auto running = import_phones::runImport(std::move(client), dryRun, std::move(preview),
                                                [self] { return !self.isNull(); });
        import_phones::Outcome outcome = co_await std::move(running);
        // The sheet may have been closed during the wait.
        if (!self)
            co_return;
        self->m_busy = false;
        if (outcome.report)
            self->m_report = std::move(outcome.report);
        self->m_error = std::move(outcome.error);
        self->rebuild();
    };
    // m_report goes in as a copy, the preview that a lost import is compared with. It is still
    // absent at the first check.
    async::spawn(go(QPointer<ImportPhonesSheet>(this), m_container.read(orbendAdminClientProvider), dryRun,
                    m_report),
                 QStringLiteral("import-phones"));
}

// Builds a new body from the current state and swaps it in at the end. Without a report it shows
// the progress line or the error, with one the lead and a row for each site; the buttons follow
// from the same state.
void ImportPhonesSheet::rebuild()
{
    auto *body = new SolvaneModalBody(this);
    body->setObjectName(QStringLiteral("import-phones-body"));
    body->setTitle(QStringLiteral("Import on-call phone numbers"));
    // Only for a check with nothing to show yet. During an import there is a report, and the
    // Import button shows the progress instead.
    if (!m_report && m_busy) {
        auto *checking = new QWidget(body);
        checking->setObjectName(QStringLiteral("import-phones-checking"));
        auto *line = new QHBoxLayout(checking);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(int(2 * spacing().xs));
        line->addWidget(new RowProgressCircle(checking));
        auto *text = new QLabel(QStringLiteral("Checking every site's on-call numbers\u2026"), checking);
        text->setTextFormat(Qt::PlainText);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, colors().textSecondary);
        text->setPalette(palette);
        line->addWidget(text, 1);
        body->addContent(checking);
    }
    if (m_report)
        body->addParagraph(importPhonesLead(*m_report), SolvaneModalText::primary)
            ->setObjectName(QStringLiteral("import-phones-lead"));
    if (m_error) {
        body->addGap(int(spacing().xs));
        body->addParagraph(*m_error, SolvaneModalText::warning)
            ->setObjectName(QStringLiteral("import-phones-error"));
    }
    if (m_report && !m_report->sites.isEmpty()) {
        body->addGap(int(spacing().lg));
        auto *list = new QWidget(body);
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (qsizetype i = 0; i < m_report->sites.size(); ++i) {
            const ImportPhonesSite &site = m_report->sites.at(i);
            if (i > 0)
                column->addWidget(new SolvaneRowDivider(list));
            auto *row = new SolvaneSettingRow(siteName(m_container, site.slug), list);
            row->setObjectName(siteKey(site.slug));
            row->setKind(SolvaneRowKind::readOnly);
            QStringList lines;
            // A site with an error gets no counts, because zeros would read as if it had been
            // checked and had nothing to import.
            if (site.error) {
                lines << importPhonesSiteError(*site.error);
                row->setValue(QStringLiteral("Not checked"));
                row->setAttention(true);
            } else {
                lines << importPhonesCounts(site, m_report->dryRun);
                // Numbers shown as the Team page shows them, never whole.
                const auto masked = [](const QStringList &entries) {
                    QStringList out;
                    for (const QString &e : entries)
                        out << maskPhoneNumbers(e);
                    return out.join(QStringLiteral(", "));
                };
                if (!site.numbers.isEmpty())
                    lines << masked(site.numbers);
                if (!site.unmapped.isEmpty())
                    lines << QStringLiteral("No matching sign-in: ") + masked(site.unmapped);
            }
            // The separator keeps counts, numbers and unmatched entries on lines of their own
            // within one subtitle.
            row->setSubtitle(lines.join(QChar(QChar::LineSeparator)));
            column->addWidget(row);
        }
        body->addContent(list);
    }

    QPointer<ImportPhonesSheet> self(this);
    // A report that is no dry run means the import was made. Only Done is offered then, and it
    // closes the sheet with true as its result; Cancel and Close pass no value.
    if (m_report && !m_report->dryRun) {
        auto *done = new SolvaneButton(QStringLiteral("Done"), body);
        done->setObjectName(QStringLiteral("import-phones-done"));
        done->setOnPressed([self] {
            if (self)
                closeModal(self, QVariant(true));
        });
        body->addAction(done);
    } else {
        auto *close = new SolvaneButton(m_report ? QStringLiteral("Cancel") : QStringLiteral("Close"), body);
        close->setObjectName(QStringLiteral("import-phones-close"));
        close->setVariant(SolvaneButtonVariant::secondary);
        if (!m_busy)
            close->setOnPressed([self] {
                if (self)
                    closeModal(self);
            });
        body->addAction(close);
        // Only for a first check that failed. After a failed import there is still a report, and
        // Import itself serves to try again.
        if (!m_report && m_error) {
            auto *retry = new SolvaneButton(QStringLiteral("Try again"), body);
            retry->setObjectName(QStringLiteral("import-phones-retry"));
            retry->setVariant(SolvaneButtonVariant::secondary);
            if (!m_busy)
                retry->setOnPressed([self] {
                    if (self)
                        self->run(true);
                });
            body->addAction(retry);
        }
        // With 2 to import at one site and 0 at another the total is 2 and Import appears; with 0
        // everywhere there is nothing to confirm.
        if (m_report && m_report->dryRun && m_report->totalImported() >= 1) {
            auto *import = new SolvaneButton(QStringLiteral("Import"), body);
            import->setObjectName(QStringLiteral("import-phones-import"));
            import->setLarge(true);
            import->setLoading(m_busy);
            if (!m_busy)
                import->setOnPressed([self] {
                    if (self)
                        self->run(false);
                });
            body->addAction(import);
        }
    }
    if (m_body) {
        // Hidden at once because deleteLater() waits for the event loop, and both bodies would
        // show until then. It can't be deleted directly: this may run from the callback of a
        // button inside it, such as Try again.
        m_body->hide();
        m_body->deleteLater();
    }
    m_layout->addWidget(body);
    m_body = body;
    updateGeometry();
}

} // namespace vo
