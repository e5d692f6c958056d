/*
 * Lets the user grant one other person emergency control of a device, with a duration and a
 * written reason. The constructor lays out duration chips, reason field and button below the
 * shared head; a chip tap goes to chooseMinutes, the button to submit. submit checks the input,
 * sends the request and closes the sheet with true on success, while a failure shows a message and
 * frees the button again. The function at the end opens the sheet and turns its closing value into
 * a plain bool.
 */
#include "features/sharing/presentation/sheets/device_handover_sheets.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/message_service.h"
#include "features/sharing/access/advanced_access_api.h"
#include "features/sharing/presentation/sheets/sharing_sheets.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "l10n/keys/comm.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

EmergencyAccessSheet::EmergencyAccessSheet(QString deviceId, QString deviceName, QString presetEmail,
                                           QString presetUserId, std::function<void(const QVariant&)> close,
                                           QWidget* parent)
    : DeviceHandoverSheet(std::move(deviceId), std::move(presetEmail), std::move(presetUserId), std::move(close),
                          parent) {
  setObjectName(QStringLiteral("emergency-access-sheet"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // The label callback holds t by reference, which is fine because addHead calls it before
  // returning and does not keep it.
  QVBoxLayout* column = addHead({QStringLiteral("emergency"), QStringLiteral("assets/icons/flame.svg"), c.alert,
                                 t.text(tx::commShareAdminEmergTitle), deviceName, t.text(tx::commShareAdminEmergBanner),
                                 HalvixTone::alert,
                                 [&t](const QString& label) { return t.text(tx::commShareAdminGrantingTo, label); },
                                 QStringLiteral("emergency-granting-to")});
  QPointer<EmergencyAccessSheet> self(this);
  column->addWidget(AccessParts::text(t.text(tx::commShareAdminDuration), c.text, 11, 600));
  auto* chips = new QWidget;
  auto* flow = new HalvixFlowLayout(8, 8, chips);
  for (const auto& [minutes, label] : durations()) {
    // Each chip's callback runs long after the loop has ended, so it captures its own copy of the
    // minutes.
    const int m = minutes;
    auto* chip = new HalvixChip(label, HalvixTone::primary, m == m_minutes, [self, m] {
      if (self) self->chooseMinutes(m);
    });
    chip->setObjectName(QStringLiteral("emergency-minutes-") + QString::number(m));
    flow->addWidget(chip);
    // Kept so that chooseMinutes can restyle the chips later; the widgets themselves belong to
    // their Qt parent.
    m_chips.append({m, chip});
  }
  column->addWidget(chips);
  HalvixTextFieldOptions ro;
  ro.label = t.text(tx::commShareAdminReasonLabel);
  ro.hint = t.text(tx::commShareAdminReasonHint);
  ro.maxLines = 2;
  ro.keyboardType = Qt::ImhNoAutoUppercase;
  m_reason = new HalvixTextField(ro);
  m_reason->setObjectName(QStringLiteral("emergency-reason"));
  m_reason->setMaximumHeight(120);  // two lines with the label, not the sheet's spare room
  column->addWidget(m_reason);
  // A click handler cannot await, so the task is handed to fireAndForget under the same tag that
  // submit uses for its error reports.
  m_grant = new HalvixButton(t.text(tx::commShareAdminGrantEmergency), [self] {
    if (self) fireAndForget(self->submit(), QStringLiteral("sharing.emergency.submit"));
  }, HalvixButtonVariant::danger, HalvixButtonSize::md);
  m_grant->setObjectName(QStringLiteral("emergency-submit"));
  m_grant->setFullWidth(true);
  column->addWidget(m_grant);
  column->addStretch(1);
}

// Being static, this has no widget to look the language up from and takes the current one from the
// scope. The list feeds both the chips and the label in submit's success message. It has to
// contain the initial value of m_minutes, 30, or the sheet would open with no chip selected.
QList<QPair<int, QString>> EmergencyAccessSheet::durations() {
  const AppLocalizations& t = AppLocalizationScope::instance().current();
  return {{15, t.text(tx::commShareAdminDur15m)},
          {30, t.text(tx::commShareAdminDur30m)},
          {60, t.text(tx::commPrivacyExpiry1h)},
          {120, t.text(tx::commShareAdminDur2h)},
          {240, t.text(tx::commShareAdminDur4h)}};
}

// Makes the chips exclusive by setting every one anew: choosing 60 selects the 60 chip and
// deselects 15, 30, 120 and 240. Pass a value from durations(), as another one would select no
// chip and leave the duration in the success message empty.
void EmergencyAccessSheet::chooseMinutes(int minutes) {
  m_minutes = minutes;
  for (const auto& [m, chip] : m_chips) chip->setSelected(m == minutes);
}

// Runs at most once at a time; a second tap during a request returns at once. The person is
// checked before the reason, so one message appears per attempt, and a reason made only of spaces
// counts as empty.
QCoro::Task<> EmergencyAccessSheet::submit() {
  if (m_submitting) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (!m_target.isReady()) {
    MessageService::show(t.text(tx::commShareAdminEmergChooseWho));
    co_return;
  }
  const QString reason = m_reason->text().trimmed();
  if (reason.isEmpty()) {
    MessageService::show(t.text(tx::commShareAdminEmergReasonRequired));
    co_return;
  }
  QPointer<EmergencyAccessSheet> self(this);
  m_submitting = true;
  m_grant->setLoading(true);
  // Copies taken before the await keep the request and its message on what was chosen at the tap.
  // They also live in the coroutine, so they outlast the sheet if it is destroyed meanwhile.
  const PickedTarget target = m_target;
  const int minutes = m_minutes;
  QString duration;
  for (const auto& [m, label] : durations())
    if (m == minutes) duration = label;
  const QString granted = t.text(tx::commShareAdminEmergGranted, target.label(), duration);
  const QString deviceId = m_deviceId;
  try {
    const EmergencyGrant grant =
        co_await AdvancedAccessApi::grantEmergency(deviceId, target.userId, target.email, reason, minutes);
    (void)grant;
    // Shown even when the sheet has gone, because the grant took effect regardless.
    MessageService::show(granted);
    if (self) {
      // Reset before m_close, since closing may destroy the sheet and nothing may touch its
      // members afterwards.
      m_submitting = false;
      m_close(QVariant(true));
    }
    co_return;
  } catch (const ApiException& e) {
    AppErrors::reportCaught(QStringLiteral("sharing.emergency.submit"));
    MessageService::show(e.message());
  } catch (const std::exception& e) {
    AppErrors::reportCaught(QStringLiteral("sharing.emergency.submit"));
    MessageService::show(QString::fromUtf8(e.what()));
  }
  // Only failures get here. The reason, duration and person are left as they were, so the user can
  // press the button again.
  if (!self) co_return;
  m_submitting = false;
  m_grant->setLoading(false);
}

QCoro::Task<bool> showEmergencyAccessSheet(QWidget* context, QString deviceId, QString deviceName,
                                           QString sharedEmail, QString sharedUserId) {
  // Captures by value, so the builder does not depend on this function's parameters.
  auto build = [deviceId, deviceName, sharedEmail, sharedUserId](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new EmergencyAccessSheet(deviceId, deviceName, sharedEmail, sharedUserId, close);
  };
  auto sheet = HalvixBottomSheet::show<bool>(context, build, QString(), true);
  const std::optional<bool> closed = co_await std::move(sheet);
  // Closing the sheet without a value, for instance by dismissing it, counts as not granted.
  co_return closed.value_or(false);
}
