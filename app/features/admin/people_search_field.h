#pragma once

// The list controls the view-as picker and the beta-access list share: the
// search field, placeholder rows while the people load, and the row that
// says a list could not be loaded with its retry.

#include "app/design_system/theme/themed_widget.h"

#include <functional>

class QLineEdit;
class QToolButton;

namespace reactive {
class Container;
}

namespace vo {

class SolvaneButton;
class SolvaneSettingRow;

class PeopleSearchField final : public ThemedWidget {
    Q_OBJECT
public:
    PeopleSearchField(const QString &fieldKey, const QString &clearKey, const QString &query,
                      std::function<void(const QString &)> onChanged, std::function<void()> onClear,
                      QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    // Shows the clear button only while the query is not empty.
    void setQuery(const QString &query);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLineEdit *m_edit;
    QToolButton *m_clear;
};

// The field in the padded line above a people list.
QWidget *peopleSearchLine(PeopleSearchField *field, QWidget *parent);

// Before everyone is loaded: the retry row when the list failed, else three
// placeholder rows.
QWidget *peopleListPending(reactive::Container &container, QWidget *parent);

// A read-only line of a people list (no one matches, the cap) under its key.
QWidget *peopleNoteRow(const QString &text, const QString &key, QWidget *parent);
// "No one matches '<query>'" for a query, else "No one to pick from".
QString peopleNoMatchText(const QString &trimmedQuery);

// `count` placeholder rows, one live region "Loading" for assistive technology.
QWidget *viewAsSkeletonRows(int count, QWidget *parent = nullptr);

// A read-only row led by the warning glyph with the title and the error
// text, and "Try again" (beside it from 420 px, under it when narrower).
class ViewAsRetryRow final : public ThemedWidget {
    Q_OBJECT
public:
    ViewAsRetryRow(const QString &title, const QString &errorText, const QString &retryLabel,
                   std::function<void()> onRetry, QWidget *parent = nullptr);
    SolvaneButton *button() const { return m_button; }
    bool buttonBeside() const { return m_beside; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    SolvaneSettingRow *m_row;
    SolvaneButton *m_button;
    bool m_beside = true;
};

} // namespace vo
