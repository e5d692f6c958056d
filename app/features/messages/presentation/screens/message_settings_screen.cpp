#include "features/messages/presentation/screens/message_settings_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "features/messages/presentation/controller/message_settings_controller.h"
#include "features/messages/presentation/widgets/chat_organisation_parts.h"
#include "l10n/keys/msg.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

MessageSettingsScreen::MessageSettingsScreen(std::shared_ptr<MessageSettingsHandoff> handoff, QWidget* parent)
    : QWidget(parent), m_controller(new MessageSettingsController(std::move(handoff), this)) {
  setObjectName(QStringLiteral("message-settings-screen"));
  const QPointer<MessageSettingsScreen> self(this);
  MessageSettingsController::Ports ports;
  ports.closePage = [self] { closeOrganiserPage(self); };
  ports.pushPage = [self](QString screen, QString route, QVariant input) {
    if (self) pushOrganiserPage(self, screen, route, input);
  };
  m_controller->setPorts(std::move(ports));

  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("message-settings-body"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 12, 16, 24);
  column->setSpacing(16);
  const QPointer<MessageSettingsController> ctl(m_controller);
  const auto addRow = [&](HalvixSettingsSection* section, const QString& key, OrganiserIcon icon, const QColor& tint,
                          const QString& title, const QString& text, void (MessageSettingsController::*action)()) {
    auto* row = new HalvixSettingsRow(title, organiserIcon(icon, tint), section);
    row->setObjectName(key);
    row->setSubtitle(text);
    if (action) {
      row->setShowChevron(true);
      row->setOnTap([ctl, action] {
        if (ctl) (ctl->*action)();
      });
    } else {
      row->setTrailing(new QWidget(row));  // a summary: no chevron, no tap
      row->setEnabled(false);
    }
    section->addRow(row);
  };
  auto* organisation = new HalvixSettingsSection(t.text(tx::msgFeatSettingsOrganisation), body);
  organisation->setObjectName(QStringLiteral("message-settings-organisation"));
  addRow(organisation, QStringLiteral("message-settings-search"), OrganiserIcon::search, c.text,
         t.text(tx::msgFeatSettingsSearchAll), t.text(tx::msgFeatSettingsSearchAllDesc), &MessageSettingsController::searchAll);
  addRow(organisation, QStringLiteral("message-settings-folders"), OrganiserIcon::folder, c.text,
         t.text(tx::msgFeatSettingsFolders), t.text(tx::msgFeatSettingsFoldersDesc), &MessageSettingsController::openFolders);
  addRow(organisation, QStringLiteral("message-settings-archived"), OrganiserIcon::archive, c.text,
         t.text(tx::msgFeatSettingsArchived), t.text(tx::msgFeatSettingsArchivedDesc, m_controller->archivedCount()),
         &MessageSettingsController::openArchive);
  addRow(organisation, QStringLiteral("message-settings-schedules"), OrganiserIcon::bellRing, c.text,
         t.text(tx::msgScheduleTitle), t.text(tx::msgFeatSettingsSchedulesDesc), &MessageSettingsController::openSchedules);
  column->addWidget(organisation);
  auto* privacy = new HalvixSettingsSection(t.text(tx::msgSettingsPrivacy), body);
  privacy->setObjectName(QStringLiteral("message-settings-privacy"));
  addRow(privacy, QStringLiteral("message-settings-blocked"), OrganiserIcon::block, c.alert, t.text(tx::msgSettingsBlockedUsers),
         t.text(tx::msgSettingsBlockedUsersDesc), &MessageSettingsController::openBlocked);
  addRow(privacy, QStringLiteral("message-settings-disappearing"), OrganiserIcon::timer, c.text,
         t.text(tx::msgFeatSettingsDisappearingDefault), t.text(tx::msgFeatSettingsDisappearingDefaultDesc),
         &MessageSettingsController::openDefaultDisappearing);
  addRow(privacy, QStringLiteral("message-settings-muted"), OrganiserIcon::bellOff, c.textMuted,
         t.text(tx::msgFeatSettingsMutedChats), t.text(tx::msgFeatSettingsMutedChatsDesc, m_controller->mutedCount()), nullptr);
  column->addWidget(privacy);
  auto* media = new HalvixSettingsSection(t.text(tx::msgSettingsMedia), body);
  media->setObjectName(QStringLiteral("message-settings-media"));
  addRow(media, QStringLiteral("message-settings-auto-download"), OrganiserIcon::download, c.text,
         t.text(tx::msgSettingsAutoDownload), t.text(tx::msgSettingsAutoDownloadDesc), &MessageSettingsController::openAutoDownload);
  column->addWidget(media);
  column->addStretch(1);

  auto* frame = organiserFrame(t.text(tx::msgSettingsTitle), QStringLiteral("/dashboard/messages/settings"),
                               organiserScroll(body), {}, nullptr, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
}

MessageSettingsScreen::~MessageSettingsScreen() = default;
