/*
 * Builds the form for one relay and, below it, the outcome of the last send. Nothing is patched in
 * place: a controller change, a keystroke, or a new person or kind runs rebuild(), which empties
 * the column and lays it out again from the controller's connections, allowed kinds and send
 * machine. Only the message field outlives a rebuild. The person and kind are kept here, while the
 * draft, the phase and its result are read from the machine. Buttons call the controller, whose
 * changed signal brings the next state back into rebuild().
 */
#include "features/agent_relay/presentation/widgets/relay_send_tab.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "features/agent_relay/presentation/controller/agent_relay_controller.h"
#include "features/agent_relay/presentation/widgets/relay_ui.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

// The tab holds the controller through a QPointer, so every later use has to allow for it being
// gone. openPermissions may be empty; the button that sends the user to set a permission checks it
// before calling.
RelaySendTab::RelaySendTab(AgentRelayController* controller, std::function<void()> openPermissions, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_openPermissions(std::move(openPermissions)) {
  setObjectName(QStringLiteral("relay-send-tab"));
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  m_list = new QVBoxLayout(content);
  m_list->setContentsMargins(0, 0, 0, 24);
  m_list->setSpacing(12);
  scroll->setWidget(content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);

  HalvixTextField::Options options;
  options.label = t.text(tx::commRelayMessageFieldLabel);
  options.hint = t.text(tx::commRelayMessageFieldHint);
  options.maxLines = 4;
  // The field is created once and only parented to the content here; rebuild() decides whether it
  // has a place in the column. It has to exist before the first rebuild(), which uses it straight
  // away.
  m_field = new HalvixTextField(options, content);
  m_field->setObjectName(QStringLiteral("relay-message"));
  // Each edit rebuilds, because the ask button gets its press handler only while the text is not
  // blank.
  m_field->setOnChanged([this](const QString&) { rebuild(); });

  // Passing this as the context ends the connection with the tab, so the lambda cannot run on a
  // destroyed one.
  connect(controller, &AgentRelayController::changed, this, [this] { rebuild(); });
  rebuild();
}

QString RelaySendTab::message() const { return m_field->text(); }

// Lays the column out in one of three shapes: no connections, a person who may be sent something,
// or a person without a grant. It runs inside the handlers of widgets it removes, such as a
// clicked chip, which works because RelayUi::clear() defers their deletion to the event loop.
void RelaySendTab::rebuild() {
  if (!m_controller) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // The message field stays; everything around it is made again.
  m_list->removeWidget(m_field);
  // The field has to be out of the layout by now, since clear() schedules every widget it finds
  // for deletion and m_field would be left dangling. Keeping the same field also keeps the typed
  // text through the rebuild.
  RelayUi::clear(m_list);

  const QList<ConnectionListItem> connections = m_controller->connections();
  if (connections.isEmpty()) {
    // The field is still a child of the content although it is in no layout, so it would stay on
    // screen if it were not hidden.
    m_field->setVisible(false);
    auto* empty = new HalvixEmptyState(t.text(tx::commRelayNoConnectionsTitle), t.text(tx::commRelaySendNoConnectionsBody),
                                       RelayUi::iconOf("groups", c.textMuted));
    empty->setObjectName(QStringLiteral("relay-send-empty"));
    m_list->addWidget(empty);
    m_list->addStretch(1);
    return;
  }
  // The first connection is only a default; once a person is set, later rebuilds keep that choice.
  if (!m_person) m_person = connections.front().user.userId;
  const QList<RelayMessageType> allowed = m_controller->allowedSendTypes(*m_person);
  // A kind this person does not allow gives way to the first allowed one: with relayText selected
  // and notify and postThread allowed, notify becomes selected. With nothing allowed the kind
  // stays as it was, so it is still there when a grant arrives.
  if (!allowed.isEmpty() && !allowed.contains(m_type)) m_type = allowed.front();

  QStringList names;
  // Stays empty when the chosen person is not among the connections, and the picker then opens
  // with no selection.
  std::optional<int> selected;
  for (int i = 0; i < connections.size(); ++i) {
    names.append(m_controller->displayName(connections[i].user.userId));
    if (connections[i].user.userId == *m_person) selected = i;
  }
  QPointer<RelaySendTab> self(this);
  // The handler captures its own copy of the connections, so an index still means the row the user
  // saw even if the controller's list has changed since. The range check covers an index that
  // matches no row.
  auto* picker = new HalvixDropdown(names, selected, [self, connections](int index) {
    if (!self || index < 0 || index >= connections.size()) return;
    self->m_person = connections[index].user.userId;
    // An outcome belongs to the person it was sent to, so it is dropped with the change. The
    // rebuild that follows is needed in any case, as the controller does not know about m_person.
    if (self->m_controller) self->m_controller->resetSend();
    self->rebuild();
  }, t.text(tx::commRelayTo));
  picker->setObjectName(QStringLiteral("relay-to"));
  m_list->addWidget(picker);

  const RelaySendMachine& machine = m_controller->machine();
  if (!allowed.isEmpty()) {
    m_list->addWidget(RelayUi::text(t.text(tx::commRelayKindLabel), c.textMuted, 10, true));
    auto* chips = new QWidget;
    auto* flow = new HalvixFlowLayout(8, 8, chips);
    for (RelayMessageType type : allowed) {
      // The chip is drawn selected from m_type at build time, so a click stores the new kind and
      // rebuilds to move the highlight.
      auto* chip = new HalvixChip(RelayUi::label(t, type), HalvixTone::neutral, type == m_type, [self, type] {
        if (!self) return;
        self->m_type = type;
        self->rebuild();
      });
      chip->setObjectName(QStringLiteral("relay-kind-") + RelayWire::messageType(type));
      flow->addWidget(chip);
    }
    m_list->addWidget(chips);
    m_list->addWidget(m_field);
    m_field->setVisible(true);
    m_list->addWidget(RelayUi::text(t.text(tx::commRelayVerbatimNote), c.textMuted, 9));
    auto* ask = new HalvixButton(t.text(tx::commRelayAskToRelay), {}, HalvixButtonVariant::primary, HalvixButtonSize::md);
    ask->setObjectName(QStringLiteral("relay-send"));
    ask->setIcon(RelayUi::iconOf("robot", c.onPrimary));
    ask->setFullWidth(true);
    ask->setLoading(machine.phase() == RelaySendPhase::sending);
    // Without a handler the button does nothing, which stops blank text such as three spaces and a
    // second send while the machine is busy.
    if (!message().trimmed().isEmpty() && !machine.isBusy()) {
      ask->setOnPressed([self] {
        if (!self || !self->m_controller || !self->m_person) return;
        // The draft is read at the press and takes the text exactly as typed; trimming serves only
        // the blank test above.
        RelayDraft draft{*self->m_person, self->m_type, self->message()};
        fireAndForget(self->m_controller->send(draft), QStringLiteral("agent_relay.send"));
      });
    }
    m_list->addWidget(ask);
  } else {
    // With no kind allowed there is nothing to write, so the field is hidden but keeps its text
    // for when a permission is granted or another person is picked.
    m_field->setVisible(false);
    auto* notice = new HalvixBanner(t.text(tx::commRelayPermissionNeededBody), HalvixTone::warning,
                                    t.text(tx::commRelayPermissionNeededTitle));
    notice->setObjectName(QStringLiteral("relay-needs-grant"));
    notice->setIcon(RelayUi::iconOf("lock", c.warning));
    auto* set = new HalvixButton(t.text(tx::commRelaySetPermission), [self] {
      if (self && self->m_openPermissions) self->m_openPermissions();
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    set->setObjectName(QStringLiteral("relay-set-permission"));
    notice->setAction(set);
    m_list->addWidget(notice);
  }
  // There is no result widget while the machine is idle or sending; the loading button alone shows
  // a send in progress.
  if (QWidget* result = buildResultArea()) m_list->addWidget(result);
  m_list->addStretch(1);
}

// Turns the machine's phase into a card, or null when there is nothing to show. It uses
// m_controller without a check, so it may be called only after rebuild() has made sure the
// controller is there.
QWidget* RelaySendTab::buildResultArea() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const RelaySendMachine& machine = m_controller->machine();
  // The card's handlers hold the controller weakly rather than the tab, since resetting,
  // confirming and retrying need nothing else from here.
  QPointer<AgentRelayController> controller(m_controller);
  const auto reset = [controller] {
    if (controller) controller->resetSend();
  };
  switch (machine.phase()) {
    case RelaySendPhase::idle:
    case RelaySendPhase::sending: return nullptr;
    case RelaySendPhase::needsConfirmation:
    // Both phases share one card, so it stays in place while the confirmation is under way; only
    // the buttons differ.
    case RelaySendPhase::confirming: {
      const bool confirming = machine.phase() == RelaySendPhase::confirming;
      auto* body = new QWidget;
      auto* col = new QVBoxLayout(body);
      col->setContentsMargins(0, 0, 0, 0);
      col->setSpacing(8);
      auto* title = new QHBoxLayout;
      title->addWidget(RelayUi::icon(RelayUi::glyph("info", 20, c.primary)));
      title->addWidget(RelayUi::text(t.text(tx::commRelayConfirmTitle), c.text, 11.5, true), 1);
      col->addLayout(title);
      const QString reason = machine.pending() ? machine.pending()->reason : QString();
      col->addWidget(RelayUi::text(reason.isEmpty() ? t.text(tx::commRelayConfirmFallback) : reason, c.textMuted, 10));
      // The quote comes from the machine's draft and not from the field, which can still be edited
      // while the card is up. The user therefore confirms the text that was submitted.
      if (machine.draft() && !machine.draft()->text.trimmed().isEmpty()) {
        auto* quote = new HvSurface(RelayUi::text(machine.draft()->text, c.text, 10.5));
        quote->setObjectName(QStringLiteral("relay-confirm-text"));
        quote->setPadding(QMargins(10, 8, 10, 8));
        col->addWidget(quote);
      }
      auto* buttons = new QHBoxLayout;
      // During confirming, cancel gets an empty function and the send button gets no handler, so
      // the relay can be neither reset nor confirmed twice from this card.
      auto* cancel = new HalvixButton(t.text(tx::commonCancel), confirming ? std::function<void()>() : reset,
                                      HalvixButtonVariant::ghost, HalvixButtonSize::md);
      cancel->setObjectName(QStringLiteral("relay-confirm-cancel"));
      auto* sendIt = new HalvixButton(t.text(tx::commRelaySendIt), {}, HalvixButtonVariant::primary, HalvixButtonSize::md);
      sendIt->setObjectName(QStringLiteral("relay-send-it"));
      sendIt->setIcon(RelayUi::iconOf("send", c.onPrimary));
      sendIt->setLoading(confirming);
      if (!confirming)
        sendIt->setOnPressed([controller] {
          if (controller) fireAndForget(controller->confirmPending(), QStringLiteral("agent_relay.confirm"));
        });
      buttons->addWidget(cancel);
      buttons->addWidget(sendIt);
      col->addLayout(buttons);
      auto* card = new HvSurface(body);
      card->setObjectName(QStringLiteral("relay-confirm-card"));
      card->setHighlighted(true);
      card->setPadding(QMargins(14, 12, 14, 12));
      return card;
    }
    case RelaySendPhase::delivered: {
      auto* body = new QWidget;
      auto* row = new QHBoxLayout(body);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(RelayUi::icon(RelayUi::glyph("check", 20, c.success)));
      auto* words = new QVBoxLayout;
      words->addWidget(RelayUi::text(t.text(tx::commRelayDelivered), c.success, 11, true));
      const QString at = machine.delivered() ? machine.delivered()->deliveredAt : QString();
      // A missing or empty delivery time leaves the line out. A time that does not parse is shown
      // as it came, since clockTimeOf() returns its input then.
      if (!at.isEmpty()) {
        QLabel* when = RelayUi::text(t.text(tx::commRelaySentByAgentAt, RelayUi::clockTimeOf(at)), c.textMuted, 9.5);
        when->setObjectName(QStringLiteral("relay-delivered-at"));
        words->addWidget(when);
      }
      row->addLayout(words, 1);
      auto* again = new HalvixButton(t.text(tx::commRelayNew), reset, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
      again->setObjectName(QStringLiteral("relay-new"));
      row->addWidget(again);
      auto* card = new HvSurface(body);
      card->setObjectName(QStringLiteral("relay-receipt-card"));
      QColor tint = c.success;
      tint.setAlphaF(0.12);
      card->setBackground(tint);
      card->setPadding(QMargins(14, 12, 14, 12));
      return card;
    }
    case RelaySendPhase::denied: {
      // An absent reason and an empty one are treated alike, and both show the fallback text.
      const QString reason = machine.deniedReason().value_or(QString());
      auto* card = new HalvixBanner(reason.isEmpty() ? t.text(tx::commRelayDeniedReasonFallback) : reason, HalvixTone::alert,
                                    t.text(tx::commRelayDeniedTitle));
      card->setObjectName(QStringLiteral("relay-denied-card"));
      card->setIcon(RelayUi::iconOf("block", c.alert));
      auto* review = new HalvixButton(t.text(tx::commRelayReviewPermissions), m_openPermissions, HalvixButtonVariant::secondary,
                                      HalvixButtonSize::sm);
      review->setObjectName(QStringLiteral("relay-review-permissions"));
      card->setAction(review);
      card->setOnClose(reset);
      return card;
    }
    case RelaySendPhase::failed: {
      const QString failure = machine.failure().value_or(QString());
      auto* card = new HalvixBanner(failure.isEmpty() ? t.text(tx::commRelayFailedFallback) : failure, HalvixTone::warning,
                                    t.text(tx::commRelayCouldntSend));
      card->setObjectName(QStringLiteral("relay-failed-card"));
      card->setIcon(RelayUi::iconOf("wifi-off", c.warning));
      auto* retry = new HalvixButton(t.text(tx::commRelayTryAgain), [controller] {
        // A retry sends the machine's stored draft, so edits made in the field since the failure
        // are not part of it. Without a draft there is nothing to repeat.
        if (!controller || !controller->machine().draft()) return;
        // Copied first, so the send does not work from a reference into the machine whose state it
        // is about to change.
        const RelayDraft draft = *controller->machine().draft();
        fireAndForget(controller->send(draft), QStringLiteral("agent_relay.retry_send"));
      }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
      retry->setObjectName(QStringLiteral("relay-try-again"));
      card->setAction(retry);
      card->setOnClose(reset);
      return card;
    }
  }
  // Reached only by a phase value that none of the cases names.
  return nullptr;
}
