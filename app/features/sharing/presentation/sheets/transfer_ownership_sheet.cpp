/*
 * Sends a proposal to hand a device over to another person, after an explicit confirmation. The
 * constructor adds a checkbox row and a send button below the shared head. toggleTick keeps the
 * flag, the accessible checked state and the drawn icon in step, and submit refuses to send until
 * a person is known and the box is ticked. Success closes the sheet with true; a failure shows a
 * message and leaves the sheet open with its choices. The function at the end opens the sheet and
 * reports whether the proposal was sent.
 */
#include "features/sharing/presentation/sheets/device_handover_sheets.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/services/api/api_exceptions.h"
#include "core/shared/services/message_service.h"
#include "features/sharing/access/advanced_access_api.h"
#include "features/sharing/presentation/sheets/sharing_sheets.h"
#include "features/sharing/presentation/widgets/access_page_parts.h"
#include "l10n/keys/comm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

TransferOwnershipSheet::TransferOwnershipSheet(QString deviceId, QString deviceName, QString presetEmail,
                                               QString presetUserId, std::function<void(const QVariant&)> close,
                                               QWidget* parent)
    : DeviceHandoverSheet(std::move(deviceId), std::move(presetEmail), std::move(presetUserId), std::move(close),
                          parent) {
  setObjectName(QStringLiteral("transfer-ownership-sheet"));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // The callback's reference to t is used only during addHead, which calls it at most once, for a
  // preset person.
  QVBoxLayout* column = addHead({QStringLiteral("transfer"), QStringLiteral("assets/icons/swap.svg"), c.accent,
                                 t.text(tx::commShareAdminTransferTitle), deviceName,
                                 t.text(tx::commShareAdminTransferBanner), HalvixTone::warning,
                                 [&t](const QString& label) { return t.text(tx::commShareAdminTransferringTo, label); },
                                 QStringLiteral("transfer-to")});
  QPointer<TransferOwnershipSheet> self(this);
  // The whole row is the checkbox, so a tap on the sentence toggles it as well as one on the icon.
  // The icon is mere decoration; the checked state that assistive tools read sits on this widget.
  auto* tick = new HalvixPressable(QAccessible::CheckBox);
  tick->setObjectName(QStringLiteral("transfer-confirm"));
  tick->setCheckable(true);
  tick->setName(t.text(tx::commShareAdminTransferUnderstand));
  tick->setOnActivate([self] {
    if (self) self->toggleTick();
  });
  // Installing the layout on the row makes the row the parent of the icon added below. toggleTick
  // relies on that to find this layout again through m_tick's parent.
  auto* line = new QHBoxLayout(tick);
  line->setContentsMargins(0, 4, 0, 4);
  m_tick = new HalvixIcon(QStringLiteral("assets/icons/window.svg"), 20, c.textMuted);
  m_tick->setObjectName(QStringLiteral("transfer-confirm-box"));
  line->addWidget(m_tick);
  line->addWidget(AccessParts::text(t.text(tx::commShareAdminTransferUnderstand), c.text, 11), 1);
  column->addWidget(tick);
  m_send = new HalvixButton(t.text(tx::commShareAdminSendTransfer), [self] {
    if (self) fireAndForget(self->submit(), QStringLiteral("sharing.transfer.submit"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md);
  m_send->setObjectName(QStringLiteral("transfer-submit"));
  m_send->setIcon(QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/send.svg"), 40, c.onPrimary)));
  m_send->setFullWidth(true);
  column->addWidget(m_send);
  column->addStretch(1);
}

// Flips the flag first and derives both visible states from it, so they cannot drift apart. Call
// it only after the constructor has set m_tick.
void TransferOwnershipSheet::toggleTick() {
  m_ticked = !m_ticked;
  // The name must match the one given in the constructor; if they differed, the icon would change
  // while the accessible state stayed behind.
  if (auto* press = findChild<HalvixPressable*>(QStringLiteral("transfer-confirm"))) press->setChecked(m_ticked);
  // The box: filled with a check while ticked, empty otherwise.
  auto* line = static_cast<QHBoxLayout*>(m_tick->parentWidget()->layout());
  // Colours are looked up at each toggle instead of being kept from construction, so the new icon
  // follows the theme in force now.
  const HalvixColors c = hv(this);
  auto* box = m_ticked ? new HalvixIcon(QStringLiteral("assets/icons/check.svg"), 20, c.primary)
                       : new HalvixIcon(QStringLiteral("assets/icons/window.svg"), 20, c.textMuted);
  box->setObjectName(QStringLiteral("transfer-confirm-box"));
  // replaceWidget puts the new icon in the old one's place and returns the old layout item, which
  // the caller must delete. That item does not own its widget, so the old icon needs its own
  // deletion.
  delete line->replaceWidget(m_tick, box);
  m_tick->deleteLater();
  m_tick = box;
}

// The checks run before any state changes, so an early return leaves the button usable. Either a
// user id or an e-mail is enough to name the person, and a missing person is reported before a
// missing tick.
QCoro::Task<> TransferOwnershipSheet::submit() {
  if (m_submitting) co_return;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (m_target.userId.isEmpty() && m_target.email.isEmpty()) {
    MessageService::show(t.text(tx::commShareAdminTransferChooseWho));
    co_return;
  }
  if (!m_ticked) {
    MessageService::show(t.text(tx::commShareAdminTransferTickConfirm));
    co_return;
  }
  QPointer<TransferOwnershipSheet> self(this);
  m_submitting = true;
  m_send->setLoading(true);
  // The request and the message work on copies, because the picker can still change m_target
  // during the await and the sheet itself may disappear.
  const PickedTarget target = m_target;
  const QString sent = t.text(tx::commShareAdminTransferSent, target.label());
  const QString deviceId = m_deviceId;
  try {
    const OwnershipTransfer transfer = co_await AdvancedAccessApi::proposeTransfer(deviceId, target.userId, target.email);
    (void)transfer;
    // The proposal has been sent by now, so the user is told even if the sheet was closed in the
    // meantime.
    MessageService::show(sent);
    if (self) {
      // The last write to the sheet: m_close may lead to its destruction.
      m_submitting = false;
      m_close(QVariant(true));
    }
    co_return;
  } catch (const ApiException& e) {
    AppErrors::reportCaught(QStringLiteral("sharing.transfer.submit"));
    MessageService::show(e.message());
  } catch (const std::exception& e) {
    AppErrors::reportCaught(QStringLiteral("sharing.transfer.submit"));
    MessageService::show(QString::fromUtf8(e.what()));
  }
  // After a failure the sheet's members may be touched only if it still exists. The tick is kept,
  // so another try needs just the button.
  if (!self) co_return;
  m_submitting = false;
  m_send->setLoading(false);
}

QCoro::Task<bool> showTransferOwnershipSheet(QWidget* context, QString deviceId, QString deviceName,
                                             QString sharedEmail, QString sharedUserId) {
  auto build = [deviceId, deviceName, sharedEmail, sharedUserId](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new TransferOwnershipSheet(deviceId, deviceName, sharedEmail, sharedUserId, close);
  };
  auto sheet = HalvixBottomSheet::show<bool>(context, build, QString(), true);
  const std::optional<bool> closed = co_await std::move(sheet);
  // A sheet dismissed without a value yields no result, which is reported as not sent.
  co_return closed.value_or(false);
}
