// The invitation, role picker and phone number sheets of the team page: each
// a page of its own that hands back what the user chose; nothing is sent
// from here.

#include "app/features/team/member_sheet.h"
#include "app/features/team/member_sheet_page.h"

#include "app/core/session/acting_as_providers.h"
#include "app/core/session/session_providers.h"
#include "app/design_system/components/controls/attention_pill.h"
#include "app/design_system/components/controls/reading_order.h"
#include "app/design_system/components/controls/solvane_accessible.h"
#include "app/design_system/components/controls/solvane_avatar.h"
#include "app/design_system/components/controls/solvane_button.h"
#include "app/design_system/components/controls/solvane_member_row.h"
#include "app/design_system/components/controls/solvane_setting_row.h"
#include "app/design_system/components/controls/solvane_text_field.h"
#include "app/design_system/components/overlays/solvane_modal.h"
#include "app/design_system/components/overlays/solvane_modal_body.h"
#include "app/design_system/formats/last_active.h"
#include "app/design_system/theme/themed_widget.h"
#include "app/features/admin/read_only_gate.h"
#include "app/features/team/oncall_board_providers.h"
#include "lib/reactive/reactive.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vo {

using namespace member_sheets;

namespace {

// Lets the user type one address and pick one role. Cancel closes it without a value; sending
// closes it with a map of "email" and "role", which showInviteMember unpacks under the same two
// keys.
class InvitePage final : public TeamSheetPage {
public:
    InvitePage(QList<VoRole> roles, QString scope, QWidget *parent)
        : TeamSheetPage(QStringLiteral("invite-sheet"), parent), m_roles(std::move(roles)), m_scope(std::move(scope))
    {
        SolvaneModalBody *b = body();
        b->setTitle(QStringLiteral("Invite member"));
        m_email = new SolvaneTextField(QStringLiteral("invite-email"), QStringLiteral("Email"));
        m_email->setFocusOnShow(true);
        m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        // Return in the field and the Send button both end in send(), so neither can skip the
        // address check.
        m_email->setOnSubmit([this] { send(); });
        b->addContent(m_email);
        b->addGap(int(spacing().md));
        auto *card = new SolvaneSettingCard(QString());
        card->setObjectName(QStringLiteral("invite-roles"));
        chooseWithArrows(card);
        QList<QWidget *> rows;
        // m_rows gets its rows in the order of m_roles, because select() pairs the two lists by
        // index.
        for (VoRole r : m_roles) {
            auto *row = new SolvaneSettingRow(roleLabel(r));
            row->setObjectName(QStringLiteral("invite-role-") + claimText(r));
            row->setSubtitle(roleCaption(r));
            row->setKind(SolvaneRowKind::select);
            row->setOnTap([this, r] { select(r); });
            m_rows << row;
            rows << row;
        }
        card->addRows(rows);
        b->addContent(card);
        b->addGap(int(spacing().md));
        // Starts empty and is filled by select(), so it has to exist before the first role is
        // selected below.
        m_note = b->addParagraph(QString());
        m_note->setObjectName(QStringLiteral("invite-note"));
        auto *cancel = new SolvaneButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("invite-cancel"));
        cancel->setVariant(SolvaneButtonVariant::secondary);
        cancel->setOnPressed([this] { closeModal(this); });
        auto *sendButton = new SolvaneButton(QStringLiteral("Send invite"));
        sendButton->setObjectName(QStringLiteral("invite-send"));
        sendButton->setOnPressed([this] { send(); });
        b->addAction(cancel);
        b->addAction(sendButton);
        // The first role offered is the one chosen at the start, so the caller's order decides it.
        // An empty list has no first element; the note then stays blank.
        if (!m_roles.isEmpty())
            select(m_roles.first());
    }

private:
    // Keeps the chosen role, the marked row and the note in step; a tap on a row and the
    // constructor both come through here.
    void select(VoRole role)
    {
        m_selected = role;
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_rows[i]->setSelected(m_roles[i] == role);
        // The sentence names the scope and the role, so it is written anew for each choice.
        // withArticle() goes by the label's first letter: a label "Operator" would read "as an
        // Operator until you remove them."
        m_note->setText(QStringLiteral("We will email an invitation to this address. They will have access to ") +
                        m_scope + QStringLiteral(" as ") + withArticle(roleLabel(role)) +
                        QStringLiteral(" until you remove them."));
        // The new text can wrap to a different number of lines, so the sheet's height has to be
        // worked out again.
        updateGeometry();
    }
    void send()
    {
        // On a problem the sheet stays open with the message under the field, and what was typed
        // is kept for correction.
        if (const std::optional<QString> problem = inviteEmailProblem(m_email->text())) {
            m_email->setError(*problem);
            updateGeometry();
            return;
        }
        // inviteEmailProblem() judged the trimmed text, so the trimmed text is what goes out. The
        // role travels as an int and is cast back by showInviteMember.
        closeModal(this, QVariantMap{{QStringLiteral("email"), m_email->text().trimmed()},
                                     {QStringLiteral("role"), int(m_selected)}});
    }

    // Index i here belongs to index i of m_rows.
    QList<VoRole> m_roles;
    // The access scope when the caller gave one, otherwise the site's name; used only in the note.
    QString m_scope;
    VoRole m_selected = VoRole::operatorRole;
    SolvaneTextField *m_email;
    QList<SolvaneSettingRow *> m_rows;
    QLabel *m_note;
};

// Offers the roles the viewer may give, plus the one the member has now. It closes with the new
// role as a bare int, and only when that differs from the current one.
class RolePickerPage final : public TeamSheetPage {
public:
    RolePickerPage(const QList<VoRole> &assignable, const RosterEntry &entry, QWidget *parent)
        : TeamSheetPage(QStringLiteral("role-picker"), parent), m_current(entry.member.role), m_selected(m_current)
    {
        SolvaneModalBody *b = body();
        b->setTitle(QStringLiteral("Change role"));
        // The current role is kept in the list even when the viewer could not assign it: with
        // operatorRole assignable and manager current, the options are operatorRole and manager.
        m_options = rolePickerOptions(assignable, m_current);
        auto *card = new SolvaneSettingCard(QString());
        chooseWithArrows(card);
        QList<QWidget *> rows;
        for (VoRole r : m_options) {
            auto *row = new SolvaneSettingRow(roleLabel(r));
            row->setObjectName(QStringLiteral("role-picker-") + claimText(r));
            row->setSubtitle(roleCaption(r));
            row->setKind(SolvaneRowKind::select);
            // Every role is a stop, the current one too: Tab lands on the
            // chosen one and the arrow keys choose as they move.
            row->setOnTap([this, r] { select(r); });
            m_rows << row;
            rows << row;
        }
        // The explaining row goes into rows but not into m_rows, so the pairing of m_rows with
        // m_options by index still holds.
        if (m_options.size() == 1)
            rows << readOnlyRow(QStringLiteral("No other role is available to you here."), {},
                            QStringLiteral("role-picker-none"));
        card->addRows(rows);
        b->addContent(card);
        auto *cancel = new SolvaneButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("role-picker-cancel"));
        cancel->setVariant(SolvaneButtonVariant::secondary);
        cancel->setOnPressed([this] { closeModal(this); });
        b->addAction(cancel);
        // With fewer than two options there is nothing to confirm, so the button is not made and
        // m_confirm stays null.
        if (m_options.size() >= 2) {
            m_confirm = new SolvaneButton(QStringLiteral("Change role"));
            m_confirm->setObjectName(QStringLiteral("role-picker-confirm"));
            m_confirm->setOnPressed([this] {
                // Closing with the current role would reach the caller as a change, so such a
                // press does nothing.
                if (m_selected != m_current)
                    closeModal(this, QVariant(int(m_selected)));
            });
            b->addAction(m_confirm);
        }
        // Has to come last: it marks the current role's row and disables the confirm button, so
        // both must exist by now.
        select(m_current);
    }

private:
    void select(VoRole role)
    {
        m_selected = role;
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_rows[i]->setSelected(m_options[i] == role);
        if (m_confirm)
            m_confirm->setEnabled(m_selected != m_current);
    }

    // Declared before m_selected, which is initialised from it; members are initialised in the
    // order of their declaration.
    VoRole m_current;
    VoRole m_selected;
    QList<VoRole> m_options;
    QList<SolvaneSettingRow *> m_rows;
    SolvaneButton *m_confirm = nullptr;
};

// Closes with a map that holds either "number", a checked number, or "remove".
// showPhoneNumberSheet tells the two apart by which key is there.
class PhonePage final : public TeamSheetPage {
public:
    PhonePage(const TeamMember &member, QWidget *parent) : TeamSheetPage(QStringLiteral("phone-sheet"), parent)
    {
        SolvaneModalBody *b = body();
        b->setTitle(QStringLiteral("Mobile number for verification codes"));
        // The wording depends on whether a number is being added or replaced. For a replacement
        // the full stop is added last, because a verified old number puts one more clause before
        // it: "before it is used, and the old one is told."
        if (!member.phone)
            b->addParagraph(QStringLiteral("Texted verification codes for ") + member.email +
                            QStringLiteral(" will go to this number. They have to verify it in the app before it is used."));
        else
            b->addParagraph(QStringLiteral("Replaces ") + member.phone->masked +
                            QStringLiteral(". They have to verify the new number in the app before it is used") +
                            (member.phone->verified ? QStringLiteral(", and the old one is told") : QString()) +
                            QLatin1Char('.'));
        b->addGap(int(spacing().md));
        m_field = new SolvaneTextField(QStringLiteral("phone-sheet-field"), QStringLiteral("Mobile number"));
        m_field->setHint(QStringLiteral("With the country code (+1 for the US)."));
        m_field->setPlaceholder(QStringLiteral("+1 555 123 4567"));
        m_field->setFocusOnShow(true);
        m_field->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        m_field->setOnSubmit([this] { save(); });
        b->addContent(m_field);
        auto *cancel = new SolvaneButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("phone-sheet-cancel"));
        cancel->setVariant(SolvaneButtonVariant::secondary);
        cancel->setOnPressed([this] { closeModal(this); });
        b->addAction(cancel);
        // Removing is offered only when there is a number to remove.
        if (member.phone) {
            auto *remove = new SolvaneButton(QStringLiteral("Remove number"));
            remove->setObjectName(QStringLiteral("phone-sheet-remove"));
            remove->setVariant(SolvaneButtonVariant::secondary);
            remove->setOnPressed([this] { closeModal(this, QVariantMap{{QStringLiteral("remove"), true}}); });
            b->addAction(remove);
        }
        auto *saveButton = new SolvaneButton(QStringLiteral("Save"));
        saveButton->setObjectName(QStringLiteral("phone-sheet-save"));
        saveButton->setOnPressed([this] { save(); });
        b->addAction(saveButton);
    }

private:
    void save()
    {
        // Separators are taken out before the check, so "+1 (555) 123-4567" becomes "+15551234567"
        // and passes. "555 123 4567" has no plus sign and country code, so it gets the error and
        // the sheet stays open.
        const QString number = normaliseE164(m_field->text());
        if (!isE164(number)) {
            m_field->setError(QStringLiteral("Enter the full number with its country code, like +1 555 123 4567."));
            updateGeometry();
            return;
        }
        // Hands back the number without its separators, not the text as typed.
        closeModal(this, QVariantMap{{QStringLiteral("number"), number}});
    }

    SolvaneTextField *m_field;
};

} // namespace

QWidget *buildInviteSheet(const QList<VoRole> &roles, const QString &siteName, const std::optional<QString> &accessScope,
                          QWidget *parent)
{
    // Only an absent scope falls back to the site's name.
    return new InvitePage(roles, accessScope.value_or(siteName), parent);
}

// The roles and names are taken by value because the coroutine goes on using its parameters after
// it has been suspended at co_await.
QCoro::Task<std::optional<InviteChoice>> showInviteMember(QWidget *context, QList<VoRole> roles, QString siteName,
                                                          std::optional<QString> accessScope)
{
    ModalBuilder builder = [roles, siteName, accessScope](QWidget *parent) -> QWidget * {
        return buildInviteSheet(roles, siteName, accessScope, parent);
    };
    const std::optional<QVariantMap> chosen = co_await showAdaptiveModal<QVariantMap>(context, std::move(builder));
    // No value means the sheet was closed without sending, so the caller has nothing to invite.
    if (!chosen)
        co_return std::nullopt;
    co_return InviteChoice{chosen->value(QStringLiteral("email")).toString(),
                           VoRole(chosen->value(QStringLiteral("role")).toInt())};
}

QWidget *buildRolePicker(const QList<VoRole> &roles, const RosterEntry &entry, QWidget *parent)
{
    return new RolePickerPage(roles, entry, parent);
}

QCoro::Task<std::optional<VoRole>> showRolePicker(QWidget *context, QList<VoRole> roles, RosterEntry entry)
{
    ModalBuilder builder = [roles, entry](QWidget *parent) -> QWidget * { return buildRolePicker(roles, entry, parent); };
    const std::optional<int> chosen = co_await showAdaptiveModal<int>(context, std::move(builder));
    // The result is a plain int, so its range is checked before the cast. clientAdmin is taken as
    // the highest role: a role numbered above it would be dropped here as if the sheet had been
    // cancelled.
    if (!chosen || *chosen < 0 || *chosen > int(VoRole::clientAdmin))
        co_return std::nullopt;
    co_return VoRole(*chosen);
}

QWidget *buildPhoneSheet(const TeamMember &member, QWidget *parent) { return new PhonePage(member, parent); }

// Has three outcomes: no value when the sheet was cancelled, a PhoneChoice without a number when
// the number is to be removed, and a PhoneChoice with the new number.
QCoro::Task<std::optional<PhoneChoice>> showPhoneNumberSheet(QWidget *context, TeamMember member)
{
    ModalBuilder builder = [member](QWidget *parent) -> QWidget * { return buildPhoneSheet(member, parent); };
    const std::optional<QVariantMap> chosen = co_await showAdaptiveModal<QVariantMap>(context, std::move(builder));
    if (!chosen)
        co_return std::nullopt;
    // Tested before the number is read: a removal carries no "number" key, and reading it would
    // give an empty string instead of no number. Only the key's presence counts, not its value.
    if (chosen->contains(QStringLiteral("remove")))
        co_return PhoneChoice{std::nullopt};
    co_return PhoneChoice{chosen->value(QStringLiteral("number")).toString()};
}

} // namespace vo
