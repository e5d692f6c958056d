/*
 * Runs the sheet that adds a member to a home: email, role and an optional validity period. The
 * form keeps role, bounds and saving state in its fields, and refresh() copies them to the
 * widgets, so code that changes a field calls refresh() next. add() checks the input, sends it and
 * closes the sheet with true, while an error leaves the form open with its input.
 * AddMemberSheet::show() wraps the form in a bottom sheet and turns the result into a bool.
 */
#include "features/sharing/presentation/screens/add_member_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/email_check.h"
#include "features/sharing/access/sharing_access_api.h"
#include "features/sharing/presentation/sheets/sharing_time_prompt.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "l10n/keys/comm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

#include <exception>

// Button callbacks hold the form through a QPointer and test it, as they may be run after it is
// destroyed. The close callback is stored and called from add() after a successful save.
AddMemberForm::AddMemberForm(QString homeId, std::function<void(const QVariant&)> close, QWidget* parent)
    : QWidget(parent), m_homeId(std::move(homeId)), m_close(std::move(close)) {
  setObjectName(QStringLiteral("home-add-member-sheet"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  HalvixTextFieldOptions fo;
  fo.label = t.text(tx::commShareAdminEmail);
  fo.hint = QStringLiteral("name@example.com");
  fo.prefixIcon = QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/mail.svg"), 40, Qt::black));
  fo.autocorrect = false;
  fo.enableSuggestions = false;
  fo.keyboardType = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
  m_email = new HalvixTextField(fo, this);
  m_email->setObjectName(QStringLiteral("home-member-email"));
  column->addWidget(m_email);
  column->addWidget(AccessParts::text(t.text(tx::commShareAdminRole), c.text, 11, 600));
  HalvixSegmented::Options roles;
  for (const QString& r : HomeRoles::all) roles.append({r, HomeRoles::label(t, r)});
  QPointer<AddMemberForm> self(this);
  m_roles = new HalvixSegmented(m_role, roles, [self](const QString& key) {
    if (self) self->chooseRole(key);
  });
  m_roles->setObjectName(QStringLiteral("home-member-role"));
  column->addWidget(HalvixSegmented::scrollable(m_roles));

  m_validity = new QWidget(this);
  m_validity->setObjectName(QStringLiteral("add-member-validity"));
  auto* vc = new QVBoxLayout(m_validity);
  vc->setContentsMargins(0, 0, 0, 0);
  vc->addWidget(AccessParts::text(t.text(tx::commShareAdminGuestValidity), c.text, 11, 600));
  m_fromButton = new HalvixButton(t.text(tx::commShareAdminFromNow), [self] {
    if (self) fireAndForget(self->pickFrom(), QStringLiteral("home_family.pick_from"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  m_fromButton->setObjectName(QStringLiteral("add-member-from"));
  m_untilButton = new HalvixButton(t.text(tx::commShareAdminUntilForever), [self] {
    if (self) fireAndForget(self->pickUntil(), QStringLiteral("home_family.pick_until"));
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  m_untilButton->setObjectName(QStringLiteral("add-member-until"));
  m_fromButton->setFullWidth(true);
  m_untilButton->setFullWidth(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_fromButton, 1);
  buttons->addWidget(m_untilButton, 1);
  vc->addLayout(buttons);
  column->addWidget(m_validity);

  m_submit = new HalvixButton(t.text(tx::commShareAdminAddToHome), [self] {
    if (self) fireAndForget(self->add(), QStringLiteral("home_family.add_member"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  m_submit->setObjectName(QStringLiteral("add-member-submit"));
  m_submit->setFullWidth(true);
  column->addWidget(m_submit);
  column->addStretch(1);
  // Has to come last: refresh() uses the role control, the validity box and the buttons created
  // above.
  refresh();
}

void AddMemberForm::refresh() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_roles->setSelected(m_role);
  // A set bound keeps the box visible for other roles too, because add() sends the bounds whatever
  // the role is. Picking an end as guest and then switching role leaves that end in view.
  m_validity->setVisible(m_role == QLatin1String("guest") || m_from || m_until);
  m_fromButton->setLabel(m_from ? SharingTimePrompt::shortText(*m_from) : t.text(tx::commShareAdminFromNow));
  m_untilButton->setLabel(m_until ? SharingTimePrompt::shortText(*m_until) : t.text(tx::commShareAdminUntilForever));
  m_submit->setEnabled(!m_saving);
  m_submit->setLoading(m_saving);
}

void AddMemberForm::chooseRole(const QString& role) {
  m_role = role;
  refresh();
}

// Opens the prompt at the current bound, or at now when there is none. The range runs from one day
// back (86400 s) to 3650 days ahead (315360000 s), counted from the moment of the call.
QCoro::Task<std::optional<QDateTime>> AddMemberForm::pickBound(std::optional<QDateTime> current, QString title) {
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  const QDateTime initial = current ? current->toLocalTime() : now;
  const QDateTime first = now.addSecs(-86400);
  const QDateTime last = now.addSecs(315360000);
  co_return co_await SharingTimePrompt::pick(this, title, initial, first, last);
}

QCoro::Task<> AddMemberForm::pickFrom() {
  QPointer<AddMemberForm> self(this);
  const QString title = AppLocalizations::of(this).text(tx::commShareAdminGuestValidity);
  const std::optional<QDateTime> current = m_from;
  const std::optional<QDateTime> chosen = co_await pickBound(current, title);
  // The form may be gone once the prompt closes, so self is tested before a field is written. An
  // empty answer keeps the earlier bound instead of clearing it.
  if (!self || !chosen) co_return;
  m_from = chosen;
  refresh();
}

QCoro::Task<> AddMemberForm::pickUntil() {
  QPointer<AddMemberForm> self(this);
  const QString title = AppLocalizations::of(this).text(tx::commShareAdminGuestValidity);
  const std::optional<QDateTime> current = m_until;
  const std::optional<QDateTime> chosen = co_await pickBound(current, title);
  // The order of the two bounds is not compared here; add() does that, so they can be picked in
  // either order.
  if (!self || !chosen) co_return;
  m_until = chosen;
  refresh();
}

QCoro::Task<> AddMemberForm::add() {
  // A second press during a save ends here, so one form does not send the same member twice at
  // once.
  if (m_saving) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString email = m_email->text().trimmed();
  if (!SharingEmail::isValid(email)) {
    MessageService::show(t.text(tx::commShareAdminEnterValidEmail));
    co_return;
  }
  // Compared just when both bounds are set; a single bound leaves the other side open. Equal times
  // are refused too: 10:00 to 10:00 gives the message.
  if (m_from && m_until && *m_until <= *m_from) {
    MessageService::show(t.text(tx::commShareAdminEndAfterStart));
    co_return;
  }
  QPointer<AddMemberForm> self(this);
  // Set after the checks, so a refused input does not leave the form locked.
  m_saving = true;
  refresh();
  NewHomeMember member;
  member.email = email;
  member.role = m_role;
  member.validFromUtc = m_from;
  member.expiresAtUtc = m_until;
  // The id and the success text are copied before the wait, so nothing after it needs the form to
  // read them.
  const QString homeId = m_homeId;
  const QString added = t.text(tx::commShareAdminMemberAdded);
  try {
    co_await SharingAccessApi::addHomeMember(homeId, member);
    MessageService::show(added);
    // The message above is shown even if the form is gone, but fields and m_close need it alive.
    // m_saving is reset before m_close(), as closing may destroy the form.
    if (self) {
      m_saving = false;
      m_close(QVariant(true));
    }
    co_return;
  } catch (const ApiException& e) {
    AppErrors::reportCaught(QStringLiteral("home_family.add_member"));
    MessageService::show(e.message());
  } catch (const std::exception& e) {
    AppErrors::reportCaught(QStringLiteral("home_family.add_member"));
    MessageService::show(QString::fromUtf8(e.what()));
  }
  // Reached after a failure: the button is released and the input stays for another try.
  if (!self) co_return;
  m_saving = false;
  refresh();
}

QCoro::Task<bool> AddMemberSheet::show(QWidget* context, QString homeId) {
  const AppLocalizations& t = AppLocalizations::of(context);
  auto build = [homeId](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new AddMemberForm(homeId, close);
  };
  auto sheet = HalvixBottomSheet::show<bool>(context, build, t.text(tx::commShareAdminAddMember), true);
  const std::optional<bool> closed = co_await std::move(sheet);
  // Closing without a value counts as no member added.
  co_return closed.value_or(false);
}
