#include "features/sharing/presentation/screens/add_member_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/message_service.h"
#include "features/sharing/access/sharing_access_api.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace {

struct AddMemberForm {
  QString role = QStringLiteral("guest");
  int validDays = 0;  // 0: no end
};

bool addMemberLooksLikeEmail(const QString& text) {
  static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return shape.match(text).hasMatch();
}

QCoro::Task<> addMemberSubmit(QString homeId, NewHomeMember member, QPointer<HalvixButton> button,
                              HalvixOverlayPresenter::Close close, const AppLocalizations* t) {
  try {
    co_await SharingAccessApi::addHomeMember(homeId, member);
    MessageService::show(t->commShareAdminMemberAdded());
    close(QVariant(true));
    co_return;
  } catch (const ApiException& e) {
    AppErrors::reportCaught(QStringLiteral("home_family.add_member"));
    MessageService::show(e.message());
  } catch (const std::exception& e) {
    AppErrors::reportCaught(QStringLiteral("home_family.add_member"));
    MessageService::show(QString::fromUtf8(e.what()));
  }
  if (button) button->setLoading(false);
}

}  // namespace

QCoro::Task<bool> AddMemberSheet::show(QWidget* context, QString homeId) {
  const AppLocalizations& t = AppLocalizations::of(context);
  auto build = [&t, homeId](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto form = std::make_shared<AddMemberForm>();
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("home-add-member-sheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setSpacing(10);
    HalvixTextFieldOptions fo;
    fo.label = t.commShareAdminEmail();
    fo.hint = t.commShareAdminOrTypeEmail();
    fo.autocorrect = false;
    fo.enableSuggestions = false;
    fo.keyboardType = Qt::ImhEmailCharactersOnly;
    auto* who = new HalvixTextField(fo);
    who->setObjectName(QStringLiteral("home-member-email"));
    column->addWidget(who);
    column->addWidget(AccessParts::text(t.commShareAdminRole(), hv(sheet).textMuted, 11));
    HalvixSegmented::Options roles;
    for (const QString& r : {QStringLiteral("parent"), QStringLiteral("child"), QStringLiteral("guest")})
      roles.append({r, HomeRoles::label(t, r)});
    auto* role = new HalvixSegmented(form->role, roles, [form](const QString& key) { form->role = key; });
    role->setObjectName(QStringLiteral("home-member-role"));
    column->addWidget(role);
    column->addWidget(AccessParts::text(t.commShareAdminGuestValidity(), hv(sheet).textMuted, 11));
    auto* validity = new HalvixSegmented(
        QStringLiteral("0"),
        {{QStringLiteral("0"), t.commShareAdminUntilForever()}, {QStringLiteral("1"), t.commShareAdminForOneDay()},
         {QStringLiteral("7"), t.commShareAdminForOneWeek()}, {QStringLiteral("30"), t.commShareAdminForOneMonth()}},
        [form](const QString& key) { form->validDays = key.toInt(); });
    validity->setObjectName(QStringLiteral("home-member-validity"));
    column->addWidget(validity);
    auto* add = new HalvixButton(t.commShareAdminAddToHome(), {}, HalvixButtonVariant::primary, HalvixButtonSize::md);
    add->setObjectName(QStringLiteral("home-member-add"));
    add->setFullWidth(true);
    QPointer<HalvixButton> addPtr(add);
    QPointer<HalvixTextField> whoPtr(who);
    add->setOnPressed([addPtr, whoPtr, form, close, homeId, t = &t] {
      if (!addPtr || !whoPtr || addPtr->isLoading()) return;
      const QString text = whoPtr->text().trimmed();
      NewHomeMember member;
      if (addMemberLooksLikeEmail(text)) {
        member.email = text;
      } else {
        MessageService::show(t->commShareAdminEnterValidEmail());
        return;
      }
      member.role = form->role;
      if (member.role == QLatin1String("guest") && form->validDays > 0) {
        const QDateTime now = Clock::instance().nowUtc();
        member.validFromUtc = now;
        member.expiresAtUtc = now.addDays(form->validDays);
      }
      addPtr->setLoading(true);
      fireAndForget(addMemberSubmit(homeId, member, addPtr, close, t), QStringLiteral("home_family.add_member"));
    });
    column->addWidget(add);
    return sheet;
  };
  auto sheet = HalvixBottomSheet::show<bool>(context, build, t.commShareAdminAddMember(), true);
  const std::optional<bool> closed = co_await std::move(sheet);
  co_return closed.value_or(false);
}
