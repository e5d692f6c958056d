/*
 * Builds one page of cards once and then keeps it in step with VoiceHubActionsController. Edits
 * travel from a widget's handler to a controller setter or an asynchronous save; the controller's
 * changed signal comes back to sync(), which writes the whole state into the widgets again. A
 * language change runs retranslate() and then sync(), because the first replaces the text fields
 * and marks the picker as outdated. The hub picker is made on demand by rebuildPicker(), and
 * sync() asks for it while no hub is selected.
 */
#include "features/devices/presentation/screens/voice_hub_actions_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/widgets/clear_scroll_area.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/devices/presentation/controller/voice_hub_actions_controller.h"
#include "features/devices/presentation/widgets/alert_rule_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A title over a small muted line, the switch at the end.
QWidget* switchRow(QLabel* title, QLabel* subtitle, HalvixSwitch* toggle) {
  // The row and its parts start without a parent; w takes them in through its layout, and the
  // caller's layout takes in w.
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->addWidget(title);
  texts->addWidget(subtitle);
  subtitle->setWordWrap(true);
  // The labels become children of w at this point, when their layout joins the one installed on w.
  // The stretch of 1 gives them the spare width, so the switch keeps its own size at the end.
  row->addLayout(texts, 1);
  row->addWidget(toggle, 0, Qt::AlignVCenter);
  return w;
}

// An equal text is not written again, which lets sync() call this on each change whatever it was
// about.
void setFieldText(HalvixTextField* field, const QString& text) {
  // A field being typed into keeps what the user typed.
  if (field->text() != text && !(field->editor() && field->editor()->hasFocus())) field->setText(text);
}

}  // namespace

// Makes the screen known to the router by name, so this has to run before a route that names it is
// opened. The builder returns the screen without a parent and passes on the route's arguments.
void VoiceHubActionsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("VoiceHubActionsScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new VoiceHubActionsScreen(route.arguments());
  });
  // Until the configuration page is built, its page lists this screen.
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/configuration"),
                              ComingSoonEntry::route(QStringLiteral("voice-hub-settings"), QStringLiteral("settings"),
                                                     [](const AppLocalizations& t) { return t.text(tx::devicesVoiceHubTitle); },
                                                     QStringLiteral("/dashboard/voicehub-actions")));
}

// The order matters: build() ends in sync(), which reads the controller, so the controller comes
// first. The signals are connected after build(), when the widgets that sync() writes to exist,
// and start() comes after that so a change it reports reaches the page.
VoiceHubActionsScreen::VoiceHubActionsScreen(QVariant arguments, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("voice-hub-actions-screen"));
  m_controller = new VoiceHubActionsController({}, this);
  build();
  connect(m_controller, &VoiceHubActionsController::changed, this, [this] { sync(); });
  // retranslate() goes first: it swaps the text fields and resets the picker's count, and sync()
  // then fills the new fields and, with no hub selected, makes the picker again in the new
  // language.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    retranslate();
    sync();
  });
  // Having this as the timer's context drops the call if the screen is destroyed first. The
  // arguments are captured by value because the constructor has returned by the time it runs.
  m_controller->start();
  // The preselected hub once the first frame is drawn.
  QTimer::singleShot(0, this, [this, arguments] { m_controller->open(arguments); });
}

// Makes the widgets with empty labels; retranslate() at the end supplies the words and sync() the
// values. The starting values given to switches and the slider here are therefore replaced before
// the constructor goes on.
void VoiceHubActionsScreen::build() {

  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(16, 12, 16, 16);
  rows->setSpacing(12);
  // Stays an empty layout until rebuildPicker() adds the dropdown, so the picker can be replaced
  // without disturbing the rows below it.
  m_pickerSlot = new QVBoxLayout;
  rows->addLayout(m_pickerSlot);
  // A widget rather than a bare layout, so that sync() can hide the icon and the name in one call.
  m_hubLine = new QWidget;
  auto* hubRow = new QHBoxLayout(m_hubLine);
  hubRow->setContentsMargins(0, 0, 0, 0);
  hubRow->addWidget(AlertRuleParts::plain(QStringLiteral("🎙"), AlertRuleParts::mutedText, 16));
  m_hubName = AlertRuleParts::plain(QString(), AlertRuleParts::mainText, 16, 700);
  m_hubName->setObjectName(QStringLiteral("voice-hub-name"));
  // The Ignored policy keeps a long hub name from widening the page: the label takes the width the
  // row leaves it.
  m_hubName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  hubRow->addWidget(m_hubName, 1);
  rows->addWidget(m_hubLine);
  m_spinner = new HalvixSpinner(28);
  m_spinner->setObjectName(QStringLiteral("voice-hub-spinner"));
  rows->addWidget(m_spinner, 0, Qt::AlignHCenter);
  m_prompt = AlertRuleParts::plain(QString(), AlertRuleParts::mutedText, 14);
  m_prompt->setObjectName(QStringLiteral("voice-hub-prompt"));
  rows->addWidget(m_prompt);

  // One parent for the three cards, so sync() shows or hides them together.
  m_cards = new QWidget;
  auto* cards = new QVBoxLayout(m_cards);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(12);
  rows->addWidget(m_cards);

  // Settings.
  auto* settings = new QWidget;
  auto* s = new QVBoxLayout(settings);
  s->setContentsMargins(0, 0, 0, 0);
  s->setSpacing(10);
  m_settingsTitle = AlertRuleParts::plain(QString(), AlertRuleParts::mainText, 16, 700);
  s->addWidget(m_settingsTitle);
  // This field holds the place and the object name. retranslate(), called at the end of build(),
  // puts a labelled one in its stead, and the same goes for the voice and say fields below.
  m_wakeWord = new HalvixTextField();
  m_wakeWord->setObjectName(QStringLiteral("voice-hub-wake-word"));
  m_wakeWord->setOnChanged([this](const QString& text) { m_controller->setWakeWord(text); });
  s->addWidget(m_wakeWord);
  m_voice = new HalvixTextField();
  m_voice->setObjectName(QStringLiteral("voice-hub-voice"));
  m_voice->setOnChanged([this](const QString& text) { m_controller->setVoiceField(text); });
  s->addWidget(m_voice);
  auto* volumeRow = new QHBoxLayout;
  m_volumeLabel = AlertRuleParts::plain(QString(), AlertRuleParts::mainText, 14);
  m_volumeValue = AlertRuleParts::plain(QString(), AlertRuleParts::mainText, 14, 700);
  m_volumeValue->setObjectName(QStringLiteral("voice-hub-volume-value"));
  volumeRow->addWidget(m_volumeLabel);
  volumeRow->addStretch(1);
  volumeRow->addWidget(m_volumeValue);
  s->addLayout(volumeRow);
  // Volumes reach the controller in steps of 5: 83 / 5 is 16.6, which rounds to 17 and gives 85,
  // while 82 / 5 is 16.4 and gives 80.
  m_volume = new HalvixSlider(80, 100, [this](qreal v) { m_controller->setVolume(std::round(v / 5) * 5); });
  m_volume->setObjectName(QStringLiteral("voice-hub-volume"));
  // The language is looked up on each call, so the text follows a language change without being
  // set again.
  m_volume->setValueText([this](qreal v) {
    return AppLocalizations::of(this).text(tx::devicesConfigPercent, qint64(std::lround(v)));
  });
  s->addWidget(m_volume);
  m_muteTitle = AlertRuleParts::plain(QString(), AlertRuleParts::mainText, 14, 600);
  m_muteSubtitle = AlertRuleParts::plain(QString(), AlertRuleParts::mutedText, 12);
  m_mute = new HalvixSwitch(false, [this](bool on) { m_controller->setMuted(on); });
  m_mute->setObjectName(QStringLiteral("voice-hub-mute"));
  s->addWidget(switchRow(m_muteTitle, m_muteSubtitle, m_mute));
  // The save runs asynchronously and nothing here waits for it. Whether the button can be pressed
  // is decided in sync() from canSaveSettings().
  m_saveSettings = new HalvixButton(QString(), [this] {
    fireAndForget(m_controller->saveSettings(), QStringLiteral("voice_hub.save_settings"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_saveSettings->setObjectName(QStringLiteral("voice-hub-save-settings"));
  // Trailing is the right edge in a left-to-right language and the left edge in a right-to-left
  // one.
  s->addWidget(m_saveSettings, 0, Qt::AlignTrailing);
  auto* settingsCard = new HvSurface(settings);
  settingsCard->setObjectName(QStringLiteral("voice-hub-settings-card"));
  cards->addWidget(settingsCard);

  // Say.
  auto* sayBox = new QWidget;
  auto* y = new QVBoxLayout(sayBox);
  y->setContentsMargins(0, 0, 0, 0);
  y->setSpacing(8);
  m_sayTitle = AlertRuleParts::plain(QString(), AlertRuleParts::mainText, 16, 700);
  m_saySubtitle = AlertRuleParts::plain(QString(), AlertRuleParts::mutedText, 12);
  m_saySubtitle->setWordWrap(true);
  y->addWidget(m_sayTitle);
  y->addWidget(m_saySubtitle);
  m_sayText = new HalvixTextField();
  m_sayText->setObjectName(QStringLiteral("voice-hub-say-text"));
  m_sayText->setOnChanged([this](const QString& text) { m_controller->setSayText(text); });
  y->addWidget(m_sayText);
  m_say = new HalvixButton(QString(), [this] { fireAndForget(m_controller->say(), QStringLiteral("voice_hub.say")); },
                           HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_say->setObjectName(QStringLiteral("voice-hub-say"));
  y->addWidget(m_say, 0, Qt::AlignTrailing);
  auto* sayCard = new HvSurface(sayBox);
  sayCard->setObjectName(QStringLiteral("voice-hub-say-card"));
  cards->addWidget(sayCard);

  // Rules.
  auto* rulesBox = new QWidget;
  auto* r = new QVBoxLayout(rulesBox);
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(10);
  auto* head = new QHBoxLayout;
  m_rulesTitle = AlertRuleParts::plain(QString(), AlertRuleParts::mainText, 16, 700);
  head->addWidget(m_rulesTitle, 1);
  // Shares the heading row with the label and switch after it; sync() shows either the ring or
  // those two.
  m_rulesRing = new HalvixSpinner(18);
  head->addWidget(m_rulesRing);
  m_rulesEnabledLabel = AlertRuleParts::plain(QString(), AlertRuleParts::mutedText, 12);
  head->addWidget(m_rulesEnabledLabel);
  m_rulesEnabled = new HalvixSwitch(true, [this](bool on) { m_controller->setRulesEnabled(on); });
  m_rulesEnabled->setObjectName(QStringLiteral("voice-hub-rules-enabled"));
  head->addWidget(m_rulesEnabled);
  r->addLayout(head);
  m_notifyTitle = AlertRuleParts::plain(QString(), AlertRuleParts::mainText, 14, 600);
  m_notifySubtitle = AlertRuleParts::plain(QString(), AlertRuleParts::mutedText, 12);
  m_notify = new HalvixSwitch(true, [this](bool on) { m_controller->setNotifyOnError(on); });
  m_notify->setObjectName(QStringLiteral("voice-hub-notify-errors"));
  r->addWidget(switchRow(m_notifyTitle, m_notifySubtitle, m_notify));
  m_saveRules = new HalvixButton(QString(), [this] {
    fireAndForget(m_controller->saveRules(), QStringLiteral("voice_hub.save_rules"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_saveRules->setObjectName(QStringLiteral("voice-hub-save-rules"));
  r->addWidget(m_saveRules, 0, Qt::AlignTrailing);
  auto* rulesCard = new HvSurface(rulesBox);
  rulesCard->setObjectName(QStringLiteral("voice-hub-rules-card"));
  cards->addWidget(rulesCard);
  rows->addStretch(1);

  DashboardScaffoldOptions options;
  options.currentRoute = QStringLiteral("/dashboard/voicehub-actions");
  options.body = clearScrollArea(column);
  // The scaffold has to exist before retranslate(), which sets its title. The options are moved
  // into it and must not be read afterwards.
  m_scaffold = new DashboardScaffold(std::move(options));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_scaffold);
  // retranslate() comes before sync() so that the state is written into the final fields and not
  // into the ones about to be deleted.
  retranslate();
  sync();
}

// Sets the fixed words again and makes the three text fields anew. It needs the finished widget
// tree, and a sync() after it to bring back the picker.
void VoiceHubActionsScreen::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_scaffold->setTitle(t.text(tx::devicesVoiceHubTitle));
  m_prompt->setText(t.text(tx::devicesVoiceHubSelectPrompt));
  m_settingsTitle->setText(t.text(tx::devicesVoiceHubAssistantSettings));
  m_volumeLabel->setText(t.text(tx::devicesConfigVolume));
  m_volume->setAccessibleName(t.text(tx::devicesConfigVolume));
  m_muteTitle->setText(t.text(tx::devicesConfigMuteMicTitle));
  m_muteSubtitle->setText(t.text(tx::devicesConfigMuteMicSubtitle));
  m_saveSettings->setLabel(t.text(tx::commonSave));
  m_sayTitle->setText(t.text(tx::devicesVoiceHubSayTitle));
  m_saySubtitle->setText(t.text(tx::devicesVoiceHubSaySubtitle));
  m_say->setLabel(t.text(tx::devicesVoiceHubSayIt));
  m_rulesTitle->setText(t.text(tx::devicesVoiceHubAutomationRules));
  m_rulesEnabledLabel->setText(t.text(tx::devicesVoiceHubEnabled));
  m_notifyTitle->setText(t.text(tx::devicesVoiceHubNotifyErrors));
  m_notifySubtitle->setText(t.text(tx::devicesVoiceHubNotifyErrorsSubtitle));
  m_saveRules->setLabel(t.text(tx::devicesVoiceHubSaveRules));
  // The fields' labels are fixed when they are made.
  for (auto [field, label, hint] : {std::tuple{&m_wakeWord, t.text(tx::devicesConfigWakeWordLabel), QString()},
                                    std::tuple{&m_voice, t.text(tx::devicesConfigVoice), t.text(tx::devicesConfigVoiceHint)},
                                    std::tuple{&m_sayText, t.text(tx::devicesVoiceHubTextToSpeak), QString()}}) {
    // Each entry holds the address of a member pointer, so the assignment at the end of the loop
    // makes the member itself point to the new field.
    HalvixTextField::Options o;
    o.label = label;
    if (!hint.isEmpty()) o.caption = hint;
    HalvixTextField* old = *field;
    auto* fresh = new HalvixTextField(o);
    // The name and the text move over before a change handler is attached, so copying the text
    // cannot be taken for the user's typing.
    fresh->setObjectName(old->objectName());
    fresh->setText(old->text());
    // replaceWidget() puts the new field in the old one's position and returns the old layout
    // item, which now belongs to the caller and so is deleted. A field without a parent or a
    // layout skips this step.
    if (QLayout* l = old->parentWidget() ? old->parentWidget()->layout() : nullptr) {
      delete l->replaceWidget(old, fresh);
    }
    // The old field has left the layout but is still a child of the card, so it is hidden at once
    // and deleted when control returns to the event loop.
    old->hide();
    old->deleteLater();
    *field = fresh;
  }
  // The handlers went with the old fields, so the new ones need them set again or typing would no
  // longer reach the controller.
  m_wakeWord->setOnChanged([this](const QString& text) { m_controller->setWakeWord(text); });
  m_voice->setOnChanged([this](const QString& text) { m_controller->setVoiceField(text); });
  m_sayText->setOnChanged([this](const QString& text) { m_controller->setSayText(text); });
  // No device count equals -1, so the next rebuildPicker() makes the dropdown again with its label
  // in the new language.
  m_pickerCount = -1;
}

// Keeps the present dropdown while the number of devices equals the number it was made for;
// otherwise the old one is retired and a new one takes the slot. retranslate() forces a new one by
// setting the count to -1.
void VoiceHubActionsScreen::rebuildPicker() {
  const auto& devices = m_controller->devices();
  if (m_picker && m_pickerCount == devices.size()) return;
  if (m_picker) {
    // Hidden at once and deleted later, since this can run while a handler of the same dropdown is
    // still on the stack.
    m_picker->hide();
    m_picker->deleteLater();
  }
  QStringList names;
  // A device without a name is listed by its id, so no entry is blank. The entries keep the order
  // of devices, which the index lookup below depends on.
  for (const AlertRuleDevice& d : devices) names << (d.name.isEmpty() ? d.id : d.name);
  // The list is captured by value, so an index refers to the entries this dropdown was made from
  // even if the controller's list has changed since. With three devices, 0 to 2 give an id; -1 or
  // 3 give an empty string.
  m_picker = new HalvixDropdown(names, std::nullopt, [this, devices](int i) {
    m_controller->selectHub(i >= 0 && i < devices.size() ? devices.at(i).id : QString());
  }, AppLocalizations::of(this).text(tx::devicesVoiceHubLabel));
  m_picker->setObjectName(QStringLiteral("voice-hub-picker"));
  m_pickerSlot->addWidget(m_picker);
  m_pickerCount = int(devices.size());
}

// Writes the complete state rather than a difference, so it can run at any time after build() and
// as often as needed. With no hub selected the picker shows, and the prompt too unless settings
// are loading. With one selected the header line shows, together with the spinner while loading or
// the cards afterwards.
void VoiceHubActionsScreen::sync() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const VoiceHubActionsController* c = m_controller;
  const bool selected = !c->selectedId().isEmpty();
  // Comes before the visibility line below, because it may put a new dropdown into m_picker. While
  // a hub is selected the picker is hidden, so making it again can wait.
  if (!selected) rebuildPicker();
  if (m_picker) m_picker->setVisible(!selected);
  m_hubLine->setVisible(selected);
  m_hubName->setText(c->headerText());
  m_spinner->setVisible(c->loadingSettings());
  // The cards wait for the settings to load, so the previous values are not shown or edited in the
  // meantime.
  m_cards->setVisible(selected && !c->loadingSettings());
  m_prompt->setVisible(!selected && !c->loadingSettings());
  // The three fields go through setFieldText(), since this runs in answer to the user's own typing
  // as well and must not overwrite the field in use.
  setFieldText(m_wakeWord, c->wakeWord());
  setFieldText(m_voice, c->voiceField());
  setFieldText(m_sayText, c->sayText());
  // The label and the slider both take the controller's value, so they agree after the rounding to
  // steps of 5.
  m_volumeValue->setText(t.text(tx::devicesConfigPercent, qint64(std::lround(c->volume()))));
  m_volume->setValue(c->volume());
  // The volume cannot be moved while the hub is muted; the slider still shows the stored value.
  m_volume->setEnabled(!c->muted());
  m_mute->setValue(c->muted());
  m_saveSettings->setEnabled(c->canSaveSettings());
  m_say->setEnabled(!c->sending());
  // While the rules load, the ring stands in for the label and switch, so the switch cannot be
  // used before its real state is known.
  m_rulesRing->setVisible(c->loadingRules());
  m_rulesEnabledLabel->setVisible(!c->loadingRules());
  m_rulesEnabled->setVisible(!c->loadingRules());
  m_rulesEnabled->setValue(c->rulesEnabled());
  m_notify->setValue(c->notifyOnError());
  m_saveRules->setEnabled(c->canSaveRules());
}
