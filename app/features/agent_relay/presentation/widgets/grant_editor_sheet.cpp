/*
 * Edits one grant in memory and saves it through the controller. The constructor fills the choices
 * from the active grant or from defaults, each control changes a member and calls rebuild, and
 * rebuild draws the whole form again from those members. Save copies the choices, awaits saveGrant
 * and closes the sheet on success or shows the error and leaves it open. GrantEditorSheet::show
 * wraps the form in a bottom sheet and turns its closing value into the caller's answer.
 */
#include "features/agent_relay/presentation/widgets/grant_editor_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/shared/services/message_service.h"
#include "features/agent_relay/presentation/controller/agent_relay_controller.h"
#include "features/agent_relay/presentation/widgets/relay_ui.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"
#include "l10n/keys/relay.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Starts from the active grant in this direction when there is one. Otherwise an inbound grant
// begins with the concrete capabilities switched on, and an outbound one with none, which keeps
// Save without a handler until the user picks one. The body reads m_person, because the parameter
// has been moved from.
GrantEditorContent::GrantEditorContent(AgentRelayController* controller, ConnectionUserLike person,
                                       RelayDirection direction, std::function<void(bool)> close, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_person(std::move(person)), m_direction(direction),
      m_close(std::move(close)) {
  setObjectName(QStringLiteral("relay-grant-editor"));
  if (const std::optional<RelayGrant> grant = controller->activeGrant(m_person.userId, direction)) {
    m_caps = grant->capabilities;
    m_autonomy = grant->autonomy;
    // Editing keeps the current time limit unless another one is chosen.
    if (direction == RelayDirection::outbound && grant->expiresUtc && RelayWire::parseTime(*grant->expiresUtc)) {
      // Kept as the wire text and parsed again when needed. A time that does not parse leaves this
      // empty, and then rebuild offers no chip for keeping it.
      m_currentExpiry = grant->expiresUtc;
      m_expiry = GrantExpiryChoice::keepCurrent;
    }
  } else if (direction == RelayDirection::inbound) {
    m_caps = RelayWire::concreteCapabilities();
  }
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(10);
  // The redraw on a controller change is what shows and ends the loading state of Save. The
  // choices are members, so they survive it.
  connect(controller, &AgentRelayController::changed, this, [this] { rebuild(); });
  rebuild();
}

// Turning "all" on replaces the list, and turning it off empties it: two picked capabilities
// become just "all", then nothing, and the earlier picks do not come back. Concrete ones are added
// without duplicates; rebuild disables their switches while "all" is on.
void GrantEditorContent::toggle(RelayCapability capability, bool on) {
  if (capability == RelayCapability::all) {
    m_caps = on ? QList<RelayCapability>{RelayCapability::all} : QList<RelayCapability>{};
  } else if (on) {
    if (!m_caps.contains(capability)) m_caps.append(capability);
  } else {
    m_caps.removeAll(capability);
  }
  rebuild();
}

// Counts from the moment of the call, not from when the chip was picked; save calls it when the
// button is pressed.
std::optional<QDateTime> GrantEditorContent::expiryTime() const {
  const QDateTime now = Clock::instance().nowUtc();
  switch (m_expiry) {
    case GrantExpiryChoice::keepCurrent:
      if (m_currentExpiry) {
        if (const std::optional<QDateTime> at = RelayWire::parseTime(*m_currentExpiry)) return at->toUTC();
      }
      return std::nullopt;
    case GrantExpiryChoice::none: return std::nullopt;
    case GrantExpiryChoice::day: return now.addSecs(86400);
    case GrantExpiryChoice::week: return now.addSecs(604800);
    // Thirty days of 86400 seconds, not a calendar month: from 10 January 12:00 UTC it ends on 9
    // February 12:00 UTC.
    case GrantExpiryChoice::month: return now.addSecs(2592000);
  }
  return std::nullopt;
}

void GrantEditorContent::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  RelayUi::clear(m_column);
  // The callbacks below belong to widgets and can run after this call, so they hold a guarded
  // pointer instead of this.
  QPointer<GrantEditorContent> self(this);
  const QString direction = RelayWire::direction(m_direction);
  m_column->addWidget(RelayUi::text(RelayUi::help(t, m_direction), c.textMuted, 10));
  m_column->addWidget(RelayUi::text(t.text(tx::commRelayCapabilities), c.text, 10.5, true));

  const bool all = m_caps.contains(RelayCapability::all);
  // Captures by reference because it is used only within this call; the switch's callback outlives
  // it and so takes its values by copy.
  const auto capRow = [&](RelayCapability cap, const QString& label, bool on, bool muted) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(RelayUi::text(label, c.text, 10.5), 1);
    auto* toggle = new HalvixSwitch(on, [self, cap](bool value) {
      if (self) self->toggle(cap, value);
    });
    toggle->setObjectName(QStringLiteral("relay-cap-") + RelayWire::capability(cap));
    toggle->setAccessibleName(label);
    line->addWidget(toggle);
    if (muted) {
      auto* fade = new QGraphicsOpacityEffect(row);
      fade->setOpacity(0.5);
      row->setGraphicsEffect(fade);
      // Stops clicks on the whole row, while disabling the switch also keeps the keyboard from
      // changing it.
      row->setAttribute(Qt::WA_TransparentForMouseEvents);
      toggle->setEnabled(false);
    }
    m_column->addWidget(row);
  };
  capRow(RelayCapability::all, t.text(tx::relayCapabilityAll), all, false);
  // With "all" set, the concrete rows show as on but muted, though they are not in m_caps
  // themselves.
  for (RelayCapability cap : RelayWire::concreteCapabilities())
    capRow(cap, RelayUi::label(t, cap), all || m_caps.contains(cap), all);

  // An inbound grant shows neither autonomy nor expiry. Save still passes m_autonomy for it, but
  // no expiry.
  if (m_direction == RelayDirection::outbound) {
    m_column->addWidget(RelayUi::text(t.text(tx::commRelayAutonomy), c.text, 10.5, true));
    for (RelayAutonomy a : {RelayAutonomy::askFirst, RelayAutonomy::autoLowRisk}) {
      auto* row = new QWidget;
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 2, 0, 2);
      auto* radio = new HalvixRadio(static_cast<int>(a), static_cast<int>(m_autonomy), [self, a](const QVariant&) {
        if (!self) return;
        self->m_autonomy = a;
        self->rebuild();
      });
      radio->setObjectName(QStringLiteral("relay-autonomy-") + RelayWire::autonomy(a));
      line->addWidget(radio, 0, Qt::AlignTop);
      auto* words = new QVBoxLayout;
      words->addWidget(RelayUi::text(RelayUi::label(t, a), c.text, 10.5, true));
      words->addWidget(RelayUi::text(RelayUi::help(t, a), c.textMuted, 9.5));
      line->addLayout(words, 1);
      m_column->addWidget(row);
    }
    m_column->addWidget(RelayUi::text(t.text(tx::commRelayExpires), c.text, 10.5, true));
    auto* chips = new QWidget;
    auto* flow = new HalvixFlowLayout(8, 8, chips);
    QList<std::pair<GrantExpiryChoice, QString>> choices;
    if (m_currentExpiry) choices.append({GrantExpiryChoice::keepCurrent, t.text(tx::commRelayUntil, RelayUi::dateOf(*m_currentExpiry))});
    choices.append({GrantExpiryChoice::none, t.text(tx::commRelayExpiryNone)});
    choices.append({GrantExpiryChoice::day, t.text(tx::commRelayExpiry24h)});
    choices.append({GrantExpiryChoice::week, t.text(tx::commRelayExpiry7d)});
    choices.append({GrantExpiryChoice::month, t.text(tx::commRelayExpiry30d)});
    // Indexed by the value of GrantExpiryChoice, so the order must match the enum: week is 3 and
    // gives "7d". A new choice needs its name at the same position, or the lookup runs past the
    // end.
    static const char* const names[] = {"keep", "none", "24h", "7d", "30d"};
    for (const auto& [choice, label] : choices) {
      // The choice is copied under its own name because a structured binding cannot be captured
      // directly before C++20.
      auto* chip = new HalvixChip(label, HalvixTone::neutral, choice == m_expiry, [self, choice = choice] {
        if (!self) return;
        self->m_expiry = choice;
        self->rebuild();
      });
      chip->setObjectName(QStringLiteral("relay-expiry-") + QLatin1String(names[static_cast<int>(choice)]));
      flow->addWidget(chip);
    }
    m_column->addWidget(chips);
  }

  auto* buttons = new QHBoxLayout;
  auto* cancel = new HalvixButton(t.text(tx::commonCancel), [self] {
    if (self && self->m_close) self->m_close(false);
  }, HalvixButtonVariant::ghost, HalvixButtonSize::md);
  cancel->setObjectName(QStringLiteral("relay-grant-cancel"));
  const bool saving = m_controller && m_controller->saving();
  auto* save = new HalvixButton(t.text(tx::commRelayGrantPermission), {}, HalvixButtonVariant::primary, HalvixButtonSize::md);
  save->setObjectName(QStringLiteral("relay-grant-save"));
  save->setIcon(RelayUi::iconOf("check", c.onPrimary));
  save->setLoading(saving);
  // The handler is attached only with at least one capability picked and no save running, so an
  // empty grant or a second save cannot start from here.
  if (!m_caps.isEmpty() && !saving)
    save->setOnPressed([self] {
      if (self) fireAndForget(self->save(), QStringLiteral("agent_relay.save_grant"));
    });
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  m_column->addLayout(buttons);
  (void)direction;
}

QCoro::Task<> GrantEditorContent::save() {
  if (!m_controller) co_return;
  QPointer<GrantEditorContent> self(this);
  // The choices are copied before the await, and the editor may be gone by the time it ends; self
  // is checked before any member is touched again.
  const QList<RelayCapability> caps = m_caps;
  const std::optional<QDateTime> expiry = m_direction == RelayDirection::outbound ? expiryTime() : std::nullopt;
  const RelayAutonomy autonomy = m_autonomy;
  const RelayDirection direction = m_direction;
  const QString target = m_person.userId;
  const std::optional<QString> error =
      co_await m_controller->saveGrant(autonomy, caps, direction, expiry, target);
  if (!self) co_return;
  if (!error) {
    // Nothing after this touches the editor, since closing the sheet may destroy it.
    if (m_close) m_close(true);
    co_return;
  }
  // The sheet stays open with its choices, so the user can try again.
  MessageService::show(*error);
}

QCoro::Task<std::optional<bool>> GrantEditorSheet::show(QWidget* page, ConnectionUserLike person,
                                                        AgentRelayController* controller, RelayDirection direction) {
  const AppLocalizations& t = AppLocalizations::of(page);
  const QString title = t.text(tx::commRelayGrantSheetTitle, RelayUi::label(t, direction), person.displayName);
  QPointer<AgentRelayController> owner(controller);
  HalvixBottomSheet::ContentBuilder build = [owner, person, direction](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    // The controller may have gone before the sheet asks for its content; it then gets an empty
    // widget.
    if (!owner) return new QWidget;
    return new GrantEditorContent(owner, person, direction, [close](bool saved) { close(saved); });
  };
  const std::optional<QVariant> result = co_await HalvixBottomSheet::show<QVariant>(page, build, title, true);
  // QVariant(false) is valid, so Cancel comes through as false, while a missing or invalid value
  // means the sheet was dismissed.
  if (!result || !result->isValid()) co_return std::nullopt;
  co_return result->toBool();
}
