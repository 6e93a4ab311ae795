#pragma once

// The on-call phone import: the row that opens it, and the sheet that always
// shows a dry run first and writes only when the administrator taps Import.

#include "app/design_system/theme/themed_widget.h"
#include "app/features/admin/import_phones_report.h"

#include <QCoroTask>

#include <optional>

class QVBoxLayout;

namespace reactive {
class Container;
}

namespace vo {

class SolvaneModalBody;
class SolvaneSettingRow;

// "Import on-call phone numbers": opens the sheet.
SolvaneSettingRow *importPhonesRow(reactive::Container &container, QWidget *parent = nullptr);

class ImportPhonesSheet final : public ThemedWidget {
    Q_OBJECT
public:
    ImportPhonesSheet(reactive::Container &container, QWidget *parent = nullptr);

    static QString siteKey(const QString &slug) { return QStringLiteral("import-phones-site-") + slug; }
    bool isBusy() const { return m_busy; }
    const std::optional<ImportPhonesReport> &report() const { return m_report; }
    SolvaneModalBody *body() const { return m_body; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void run(bool dryRun);
    void rebuild();

    reactive::Container &m_container;
    std::optional<ImportPhonesReport> m_report;
    bool m_busy = true;
    // What the last run's failure (or a lost import's reading) tells the user.
    std::optional<QString> m_error;
    QVBoxLayout *m_layout;
    SolvaneModalBody *m_body = nullptr;
};

} // namespace vo
