/*
 * Shows one chat's mute, tone and behaviour settings as rows and passes each tap to the
 * controller, keeping no copy of the settings. A change in the controller, the session's stored
 * preferences, the theme or the language leads to render(), which reads the rule afresh and
 * rebuilds the whole column. Ticks and switches therefore show the stored rule as of the last
 * render, not the last tap.
 */
#include "features/messages/presentation/screens/chat_notification_settings_screen.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_context.h"
#include "core/i18n/locale_controller.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/clock.h"
#include "features/calls/services/chime_tone.h"
#include "features/messages/data/chat_notification_prefs.h"
#include "features/messages/presentation/controller/chat_notification_settings_controller.h"
#include "features/messages/presentation/widgets/chat_organisation_parts.h"
#include "l10n/keys/msg.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The label is made and sized even when it is not ticked, so ticked and plain rows reserve the
// same 22 pixels and their texts line up. The pixmap uses the parent's pixel ratio to stay sharp
// on dense displays.
QLabel* notificationCheck(bool on, const QColor& color, QWidget* parent) {
  auto* mark = new QLabel(parent);
  mark->setObjectName(QStringLiteral("notif-check"));
  mark->setFixedSize(22, 22);
  if (on) mark->setPixmap(organiserPixmap(OrganiserIcon::check, 22, color, parent->devicePixelRatioF()));
  return mark;
}

}  // namespace

ChatNotificationSettingsScreen::ChatNotificationSettingsScreen(QString conversationId, QString displayName,
                                                               bool isGroup, QWidget* parent)
    : QWidget(parent),
      m_controller(new ChatNotificationSettingsController(std::move(conversationId), std::move(displayName), isGroup,
                                                          this)) {
  setObjectName(QStringLiteral("chat-notification-settings-screen"));
  // The body and its column are made once and live as long as the page. render() fills the column,
  // so they must exist before the first call at the end of the constructor.
  m_body = new QWidget;
  m_body->setObjectName(QStringLiteral("notif-body"));
  m_column = new QVBoxLayout(m_body);
  m_column->setContentsMargins(16, 12, 16, 24);
  m_column->setSpacing(12);
  auto* frame = organiserFrame(AppLocalizations::of(this).text(tx::msgFeatNotifTitle),
                               QStringLiteral("/dashboard/messages/notifications"), organiserScroll(m_body), {},
                               nullptr, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  connect(m_controller, &ChatNotificationSettingsController::changed, this, &ChatNotificationSettingsScreen::render);
  // Preferences are kept per session, so each session's revision is connected. This also catches
  // changes to the rule that were not made through this page's controller.
  AccountSession::forEachSession(this, [this](AccountSession& session) {
    connect(&session.get<ChatNotificationPrefs>().revision(), &ChangeNotifier::changed, this,
            &ChatNotificationSettingsScreen::render);
  });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  // Texts follow a new language in place.
  connect(&LocaleController::instance(), &LocaleController::localeChanged, this, &ChatNotificationSettingsScreen::render);
  render();
}

ChatNotificationSettingsScreen::~ChatNotificationSettingsScreen() = default;

void ChatNotificationSettingsScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Tapping a row can lead back here while that row's callback is still running. The widgets are
  // therefore deleted later, from the event loop, and only the layout items at once.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // One snapshot of the rule serves the whole pass, so the ticks and the switches agree with each
  // other.
  const ChatNotificationRule rule = m_controller->rule();
  const bool muted = m_controller->isMutedNow();
  m_column->addWidget(organiserLabel(QStringLiteral("notif-name"), m_controller->displayName(), 18, true, c.text, m_body));
  m_column->addWidget(organiserLabel(QStringLiteral("notif-status"), m_controller->statusText(Clock::instance().nowUtc()),
                                     13, muted, muted ? c.primary : c.textMuted, m_body));
  // The rows' callbacks hold this guarded pointer and not the screen, and do nothing once the
  // controller is gone.
  const QPointer<ChatNotificationSettingsController> ctl(m_controller);

  auto* muteSection = new HalvixSettingsSection(t.text(tx::msgFeatNotifMuteSection), m_body);
  muteSection->setObjectName(QStringLiteral("notif-mute-section"));
  for (ChatMuteDuration d : ChatNotificationSettingsController::muteChoices()) {
    auto* row = new HalvixSettingsRow(ChatNotificationSettingsController::muteLabel(d),
                                      organiserIcon(OrganiserIcon::bellOff, c.text), muteSection);
    row->setObjectName(QStringLiteral("notif-mute:") + chatMuteDurationId(d));
    // The duration is captured by value, so each row keeps its own choice after the loop has moved
    // on.
    row->setOnTap([ctl, d] {
      if (ctl) ctl->mute(d);
    });
    muteSection->addRow(row);
  }
  // The way back from a mute is the last row of the same section, and it is there only when the
  // controller asks for it.
  if (m_controller->showsUnmute()) {
    auto* row = new HalvixSettingsRow(t.text(tx::msgFeatNotifUnmute), organiserIcon(OrganiserIcon::bellRing, c.primary),
                                      muteSection);
    row->setObjectName(QStringLiteral("notif-unmute"));
    row->setOnTap([ctl] {
      if (ctl) ctl->unmute();
    });
    muteSection->addRow(row);
  }
  m_column->addWidget(muteSection);

  auto* sound = new HalvixSettingsSection(t.text(tx::msgFeatNotifSoundSection), m_body);
  sound->setObjectName(QStringLiteral("notif-sound-section"));
  auto* standard = new HalvixSettingsRow(t.text(tx::msgFeatNotifSoundDefault), organiserIcon(OrganiserIcon::bell, c.text), sound);
  standard->setObjectName(QStringLiteral("notif-tone:default"));
  // An empty tone means the default sound, so this row is ticked exactly when no tone is set.
  standard->setTrailing(notificationCheck(!rule.tone, c.primary, standard));
  // Choosing the default clears the tone to nullopt; it does not store a tone of its own.
  standard->setOnTap([ctl] {
    if (ctl) ctl->setTone(std::nullopt);
  });
  sound->addRow(standard);
  for (ChimeTone tone : ChatNotificationSettingsController::toneChoices()) {
    auto* row = new HalvixSettingsRow(ChimeToneL10n::localizedLabel(tone, t), organiserIcon(OrganiserIcon::bell, c.text),
                                      sound);
    row->setObjectName(QStringLiteral("notif-tone:") + chimeToneName(tone));
    // An empty optional never equals a tone, so under the default sound none of these rows is
    // ticked, and a tone row is never ticked together with the default row.
    row->setTrailing(notificationCheck(rule.tone == tone, c.primary, row));
    row->setOnTap([ctl, tone] {
      if (ctl) ctl->setTone(tone);
    });
    sound->addRow(row);
  }
  m_column->addWidget(sound);

  auto* behaviour = new HalvixSettingsSection(t.text(tx::msgFeatNotifBehaviourSection), m_body);
  behaviour->setObjectName(QStringLiteral("notif-behaviour-section"));
  // Captures by reference, which holds because it is called only within this render(). The
  // onChanged it receives lives on in the switch, so that one must capture by value, as the
  // callers do with ctl. The key names the row and, with "-switch" added, its toggle:
  // "notif-preview" gives "notif-preview-switch".
  const auto addSwitch = [&](const QString& key, const QString& title, const QString& desc, bool value,
                             std::function<void(bool)> onChanged) {
    auto* row = new HalvixSettingsRow(title, QIcon(), behaviour);
    row->setObjectName(key);
    row->setSubtitle(desc);
    auto* toggle = new HalvixSwitch(value, std::move(onChanged), std::nullopt, row);
    toggle->setObjectName(key + QStringLiteral("-switch"));
    row->setTrailing(toggle);
    behaviour->addRow(row);
  };
  addSwitch(QStringLiteral("notif-preview"), t.text(tx::msgFeatNotifPreview), t.text(tx::msgFeatNotifPreviewDesc), rule.showPreview,
            [ctl](bool on) {
              if (ctl) ctl->setPreviewEnabled(on);
            });
  // When the controller says no, the row is left out altogether instead of being shown disabled.
  if (m_controller->showsMentionsOnly())
    addSwitch(QStringLiteral("notif-mentions-only"), t.text(tx::msgFeatNotifMentionsOnly), t.text(tx::msgFeatNotifMentionsOnlyDesc),
              rule.mentionsOnly, [ctl](bool on) {
                if (ctl) ctl->setMentionsOnly(on);
              });
  m_column->addWidget(behaviour);
  m_column->addWidget(organiserNote(QStringLiteral("notif-scope-note"), OrganiserIcon::info, t.text(tx::msgFeatNotifDeviceScopeNote), m_body));
  m_column->addStretch(1);
}
