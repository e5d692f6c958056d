/*
 * Builds a settings page that is redrawn whole from its state: handlers change members first, then
 * render() replaces the body widget. load() fills m_state and m_accepted from the backend. A
 * control ends in apply(), which updates m_state for the screen, puts the same settings in
 * m_pending and starts saveLoop() unless one is running. m_accepted trails behind as the settings
 * last confirmed by a load or a save, which gives a failed final save something to return to. The
 * coroutines hold a QPointer to the screen and test it after each wait, because the screen can be
 * destroyed meanwhile.
 */
#include "features/ai_calls/presentation/screens/ai_calls_settings_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/voice_assist/ai_call_labels.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Plain text format makes a character such as "<" in a translation show as itself instead of being
// read as markup. Word wrap lets long translations grow downwards.
QLabel* settingsLabel(const QString& text, QWidget* parent, int size, int weight, const QColor& color, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, size), color);
  return label;
}

QWidget* settingsDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  // The border colour is written into the style sheet as text, so a divider keeps the colour it
  // was built with until the next render() makes a new one.
  line->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(hv(parent).border.name()));
  return line;
}

// A title with a detail line under it, and an optional control at the end.
QWidget* settingsRow(const QString& title, const QString& detail, QWidget* control, QWidget* parent, const char* name) {
  const HalvixColors c = hv(parent);
  auto* row = new QWidget(parent);
  row->setObjectName(QString::fromLatin1(name));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 6, 0, 6);
  h->setSpacing(12);
  // The control is read by the row's words.
  if (control && control->accessibleName().isEmpty()) control->setAccessibleName(title);
  // The detail replaces a description the control may already have, while an accessible name set
  // earlier is kept.
  if (control && !detail.isEmpty()) control->setAccessibleDescription(detail);
  // A radio goes in front of the text, level with the title; other controls go after it, centred.
  // render() creates the controls without a parent, so the row becomes their owner here.
  if (control && qobject_cast<HalvixRadio*>(control)) {
    control->setParent(row);
    h->addWidget(control, 0, Qt::AlignTop);
  }
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->addWidget(settingsLabel(title, row, 14, 600, c.text, "ai-settings-row-title"));
  if (!detail.isEmpty()) text->addWidget(settingsLabel(detail, row, 12, 400, c.textMuted, "ai-settings-row-detail"));
  // The stretch of 1 gives the text the spare width, which pushes a trailing control to the far
  // edge.
  h->addLayout(text, 1);
  if (control && !qobject_cast<HalvixRadio*>(control)) {
    control->setParent(row);
    h->addWidget(control, 0, Qt::AlignVCenter);
  }
  return row;
}

// render() offers no radio for "never", since the switch stands for it. That case therefore just
// leaves the switch statement and shares the final return with values outside the enum.
QString aiPolicyTitle(AiAnswerPolicy policy, const AppLocalizations& t) {
  switch (policy) {
    case AiAnswerPolicy::askMe:
      return t.text(tx::aiCallsPolicyAskMe);
    case AiAnswerPolicy::afterRings:
      return t.text(tx::aiCallsPolicyAfterRings);
    case AiAnswerPolicy::whenDeclined:
      return t.text(tx::aiCallsPolicyWhenDeclined);
    case AiAnswerPolicy::always:
      return t.text(tx::aiCallsPolicyAlways);
    case AiAnswerPolicy::never:
      break;
  }
  return t.text(tx::aiCallsPolicyNeverDetail);
}

// Closing the dialog without an answer gives an empty optional, which counts as a no, so consent
// has to be explicit.
QCoro::Task<bool> aiConfirmAlwaysDialog(QWidget* context) {
  const AppLocalizations& t = AppLocalizations::of(context);
  auto* body = settingsLabel(t.text(tx::aiCallsAlwaysConfirmBody), nullptr, 14, 400, hv(context).text, "ai-settings-always-body");
  HalvixDialog::Options options;
  options.cancelLabel = t.text(tx::commonCancel);
  const QString title = t.text(tx::aiCallsAlwaysConfirmTitle);
  const QString accept = t.text(tx::aiCallsAlwaysConfirmAccept);
  const std::optional<bool> answer = co_await HalvixDialog::show<bool>(context, title, body, accept, options);
  co_return answer.value_or(false);
}

}  // namespace

void AiCallsSettingsScreen::registerRoute() {
  // Each call makes a new screen with no parent and with the default backend and dialog; the
  // target and the route are not used.
  AppRoutes::setScreenBuilder(QStringLiteral("AiCallsSettingsScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AiCallsSettingsScreen(); });
}

// The two backend functions are defaulted one by one, so a caller can replace just one of them.
// The defaults and m_column have to be in place before the last two calls: render() adds to the
// column, and load() calls m_backend.load.
AiCallsSettingsScreen::AiCallsSettingsScreen(QWidget* parent, Backend backend, ConfirmAlways confirm)
    : QWidget(parent), m_backend(std::move(backend)), m_confirm(std::move(confirm)) {
  setObjectName(QStringLiteral("ai-calls-settings"));
  if (!m_backend.load) m_backend.load = [] { return AiCallsApi::tryInboundState(); };
  if (!m_backend.save) m_backend.save = [](InboundSettings s) { return AiCallsApi::setInboundSettings(std::move(s)); };
  if (!m_confirm) m_confirm = &aiConfirmAlwaysDialog;
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget;
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(24, 20, 24, 24);
  scroll->setWidget(content);
  root->addWidget(scroll);
  // m_loading starts as true and m_state as empty, so this first pass draws the title and the
  // spinner, with no control to press.
  render();
  fireAndForget(load(), QStringLiteral("ai_calls.settings_load"));
}

AiCallsSettingsScreen::~AiCallsSettingsScreen() = default;

// Runs from the constructor and again from the retry button. The flags are reset and drawn before
// the wait, so on a retry the spinner takes the place of the failure line and its button, and a
// second press cannot start another load.
QCoro::Task<> AiCallsSettingsScreen::load() {
  const QPointer<AiCallsSettingsScreen> self(this);
  m_loading = true;
  m_loadFailed = false;
  render();
  const std::optional<InboundState> state = co_await m_backend.load();
  if (!self) co_return;
  m_loading = false;
  if (state) {
    m_state = state;
    // The shown and the accepted settings start out equal. They part when apply() changes the
    // shown ones and meet again when a save succeeds or is rolled back.
    m_accepted = state->settings;
  } else {
    m_loadFailed = true;
  }
  render();
}

void AiCallsSettingsScreen::apply(InboundSettings settings) {
  // Without a loaded state there is no settings object to change, and saving one built from
  // defaults would overwrite what the backend holds.
  if (!m_state || m_loadFailed) return;
  m_state->settings = settings;
  // Set before m_saving is tested: a running loop finds the new value on its next pass, and
  // otherwise a new loop starts with it.
  m_pending = settings;
  render();
  if (!m_saving) fireAndForget(saveLoop(), QStringLiteral("ai_calls.settings_save"));
}

QCoro::Task<> AiCallsSettingsScreen::saveLoop() {
  const QPointer<AiCallsSettingsScreen> self(this);
  m_saving = true;
  bool lastOk = true;
  // The value is copied and m_pending emptied before the wait, so a change made during the save
  // counts as new. If A is being sent while the user picks B and then C, m_pending ends up holding
  // C; the next pass sends C, and B is never sent.
  while (m_pending) {
    const InboundSettings sending = *m_pending;
    m_pending.reset();
    // Overwritten on each pass. If A fails and C then succeeds, nothing is rolled back, because C
    // carried the whole settings. If A succeeds and C fails, m_accepted is still A and the screen
    // returns to A.
    lastOk = co_await m_backend.save(sending);
    if (!self) co_return;
    if (lastOk) m_accepted = sending;
  }
  // There is no wait between the loop's last look at m_pending and this line, so a change cannot
  // arrive in between and be left without a loop to send it.
  m_saving = false;
  if (!lastOk && m_state) {
    // Only the final save decides: the screen goes back to what the backend holds.
    m_state->settings = m_accepted;
    render();
    HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::aiCallsSettingsSaveFailed), HalvixTone::alert);
  }
}

// "Always" leaves m_state untouched until the question is answered; the other policies are shown
// and saved at once.
void AiCallsSettingsScreen::choosePolicy(AiAnswerPolicy policy) {
  if (!m_state) return;
  if (policy == AiAnswerPolicy::always) {
    fireAndForget(confirmThenApply(policy), QStringLiteral("ai_calls.settings_always"));
    return;
  }
  apply(m_state->settings.copyWith(policy));
}

QCoro::Task<> AiCallsSettingsScreen::confirmThenApply(AiAnswerPolicy policy) {
  const QPointer<AiCallsSettingsScreen> self(this);
  QWidget* context = this;
  const bool yes = co_await m_confirm(context);
  // The settings are read from m_state after the answer, not before the question. A change or a
  // rollback that happened while the dialog was open is therefore kept, and just the policy is put
  // on top.
  if (!self || !yes || !m_state) co_return;
  apply(m_state->settings.copyWith(policy));
}

void AiCallsSettingsScreen::render() {
  // render() is often reached from the callback of a control inside the old body. Deleting the
  // body here would destroy that control while its callback still runs, so it is hidden now and
  // deleted later by the event loop.
  if (m_body) {
    m_body->hide();
    m_body->deleteLater();
  }
  m_body = new QWidget(m_column->parentWidget());
  m_column->addWidget(m_body);
  m_column->setAlignment(m_body, Qt::AlignTop);
  auto* col = new QVBoxLayout(m_body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  col->addWidget(settingsLabel(t.text(tx::aiCallsSettings), m_body, 20, 700, c.text, "ai-settings-title"));
  if (m_loading && !m_state) {
    auto* spinner = new HalvixSpinner(28, m_body);
    spinner->setObjectName(QStringLiteral("ai-settings-spinner"));
    col->addWidget(spinner, 0, Qt::AlignCenter);
    col->addStretch(1);
    return;
  }
  // An empty state stands in after a failed load so that the rest of the page can still be drawn.
  // usable is then false, which makes entitled false too: the switch is off and disabled, and both
  // groups of choices are left out.
  const InboundState state = m_state.value_or(InboundState());
  const bool usable = m_state.has_value() && !m_loadFailed;
  const bool entitled = usable && state.entitled;
  const InboundSettings s = state.settings;

  if (m_loadFailed) {
    auto* failed = new QWidget(m_body);
    failed->setObjectName(QStringLiteral("ai-settings-load-failed"));
    auto* row = new QHBoxLayout(failed);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(settingsLabel(t.text(tx::aiCallsSettingsLoadFailed), failed, 13, 500, c.alert, "ai-settings-load-failed-text"), 1);
    auto* retry = new HalvixButton(t.text(tx::msgRetry), [this] { fireAndForget(load(), QStringLiteral("ai_calls.settings_load")); },
                                   HalvixButtonVariant::ghost, HalvixButtonSize::sm, failed);
    retry->setObjectName(QStringLiteral("ai-settings-retry"));
    row->addWidget(retry);
    col->addWidget(failed);
  }

  col->addWidget(settingsDivider(m_body));
  col->addWidget(settingsLabel(t.text(tx::aiCallsInboundSection), m_body, 15, 600, c.text, "ai-settings-inbound"));
  // Switching on always starts from "ask me" and does not bring back an earlier policy: "after
  // rings", switched off and on again, becomes "ask me". The callback reads m_state, not the local
  // copy, so it works on the settings at the time of the click.
  auto* toggle = new HalvixSwitch(entitled && s.policy != AiAnswerPolicy::never, [this](bool on) {
    if (!m_state) return;
    apply(m_state->settings.copyWith(on ? AiAnswerPolicy::askMe : AiAnswerPolicy::never));
  });
  toggle->setObjectName(QStringLiteral("ai-settings-switch"));
  toggle->setEnabled(entitled);
  col->addWidget(settingsRow(t.text(tx::aiCallsLetAssistantAnswer),
                             entitled ? AiAnswerPolicyL10n::localizedDescription(s.policy, t) : t.text(tx::aiCallsNotInYourPlan), toggle,
                             m_body, "ai-settings-switch-row"));

  if (entitled && s.policy != AiAnswerPolicy::never) {
    const std::pair<AiAnswerPolicy, const char*> policies[] = {{AiAnswerPolicy::askMe, "ai-settings-policy-askMe"},
                                                               {AiAnswerPolicy::afterRings, "ai-settings-policy-afterRings"},
                                                               {AiAnswerPolicy::whenDeclined, "ai-settings-policy-whenDeclined"},
                                                               {AiAnswerPolicy::always, "ai-settings-policy-always"}};
    // Each group of choices is one for the arrow keys.
    const auto group = [this, col](const char* name) {
      auto* box = new QWidget(m_body);
      box->setObjectName(QString::fromLatin1(name));
      auto* rows = new QVBoxLayout(box);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(8);
      HalvixFocus::markArrowScope(box);
      col->addWidget(box);
      return box;
    };
    QWidget* policyGroup = group("ai-settings-policies");
    for (const auto& [policy, name] : policies) {
      // The policy passes through the radio as an int and is cast back in the callback. An invalid
      // QVariant has to be dropped first, since toInt() would turn it into 0 and the cast would
      // take that for a choice.
      auto* radio = new HalvixRadio(static_cast<int>(policy), static_cast<int>(s.policy), [this](const QVariant& v) {
        if (v.isValid()) choosePolicy(static_cast<AiAnswerPolicy>(v.toInt()));
      });
      radio->setObjectName(QString::fromLatin1(name));
      policyGroup->layout()->addWidget(settingsRow(aiPolicyTitle(policy, t), AiAnswerPolicyL10n::localizedDescription(policy, t),
                                                   radio, policyGroup, "ai-settings-policy-row"));
    }
    col->addWidget(settingsDivider(m_body));
    col->addWidget(settingsLabel(t.text(tx::aiCallsWhatItDoes), m_body, 15, 600, c.text, "ai-settings-what"));
    const struct {
      AiAnswerMode mode;
      QString title, detail;
      const char* name;
    } modes[] = {{AiAnswerMode::screen, t.text(tx::aiCallsModeScreen), t.text(tx::aiCallsModeScreenDetail), "ai-settings-mode-screen"},
                 {AiAnswerMode::converse, t.text(tx::aiCallsModeConverse), t.text(tx::aiCallsModeConverseDetail), "ai-settings-mode-converse"}};
    QWidget* modeGroup = group("ai-settings-modes");
    for (const auto& m : modes) {
      auto* radio = new HalvixRadio(static_cast<int>(m.mode), static_cast<int>(s.mode), [this](const QVariant& v) {
        // The empty first argument leaves the policy alone, so a change of mode goes straight to
        // apply() and never asks the "always" question again.
        if (v.isValid() && m_state) apply(m_state->settings.copyWith(std::nullopt, static_cast<AiAnswerMode>(v.toInt())));
      });
      radio->setObjectName(QString::fromLatin1(m.name));
      modeGroup->layout()->addWidget(settingsRow(m.title, m.detail, radio, modeGroup, "ai-settings-mode-row"));
    }
    // Shows the list as a number: an empty list has its own sentence, and three entries give the
    // counted text with 3. With no control passed, the row is for reading only.
    col->addWidget(settingsRow(t.text(tx::aiCallsNeverAnswerFor),
                               s.neverAnswerFor.isEmpty() ? t.text(tx::aiCallsNeverAnswerForEmpty)
                                                          : t.text(tx::aiCallsNeverAnswerForCount, static_cast<int>(s.neverAnswerFor.size())),
                               nullptr, m_body, "ai-settings-never-for"));
  }

  // From here on nothing depends on the loaded state, so this part also appears after a failed
  // load or without the plan.
  col->addWidget(settingsDivider(m_body));
  col->addWidget(settingsLabel(t.text(tx::aiCallsOutboundSection), m_body, 15, 600, c.text, "ai-settings-outbound"));
  col->addWidget(settingsRow(t.text(tx::aiCallsPhoneCalls), t.text(tx::aiCallsPhoneCallsUnknown), nullptr, m_body, "ai-settings-phone"));
  col->addWidget(settingsLabel(t.text(tx::aiCallsSettingsFootnote), m_body, 11, 400, c.textMuted, "ai-settings-footnote"));
  col->addStretch(1);
}
