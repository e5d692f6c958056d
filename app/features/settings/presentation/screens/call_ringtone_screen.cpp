/*
 * Lists the call tones with the current one marked, and stores and previews a tone when it is
 * picked. A tap on a row runs choose(), which updates m_selected and the stored setting, schedules
 * a rebuild to move the mark and starts the player. The scaffold and scroll area are made once;
 * rebuild() replaces the scroll area's content.
 */
#include "features/settings/presentation/screens/call_ringtone_screen.h"

#include "core/design_system/halvix_settings.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/calls/services/call_ringtone_settings.h"
#include "features/settings/presentation/widgets/settings_choice_rows.h"
#include "l10n/keys/settings.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

void CallRingtoneScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("CallRingtoneScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new CallRingtoneScreen; });
}

CallRingtoneScreen::CallRingtoneScreen(QWidget* parent)
    : QWidget(parent), m_player(std::make_unique<CallChimePlayer>()) {
  setObjectName(QStringLiteral("call-ringtone-screen"));
  m_list = new QScrollArea;
  m_list->setObjectName(QStringLiteral("call-ringtone-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setWidgetResizable(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->viewport()->setAutoFillBackground(false);
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsRingtoneLabel;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.body = m_list;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  // The title lies outside the content that rebuild() replaces, so it is set here.
  m_rebuild = new QueuedRebuild(this, [this] {
    m_scaffold->setTitle(AppLocalizations::of(this).text(tx::settingsRingtoneLabel));
    rebuild();
  });
  // Read before the first rebuild(), which marks the row equal to m_selected.
  m_selected = CallRingtoneSettings::load();
  rebuild();
}

// Runs before the unique_ptr frees the player and before QWidget deletes the page's children.
CallRingtoneScreen::~CallRingtoneScreen() { m_player->dispose(); }

void CallRingtoneScreen::choose(ChimeTone tone) {
  m_selected = tone;
  CallRingtoneSettings::setTone(tone);
  // Scheduled instead of called directly, because choose() runs from a row's tap and rebuild()
  // deletes that row.
  m_rebuild->schedule();
  // The system's own tone sounds as the Halvix chime here.
  m_player->setTone(CallRingtoneSettings::playable(tone));
  m_player->preview();
}

void CallRingtoneScreen::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(16, 16, 16, 24);
  list->setSpacing(16);
  list->addWidget(SettingsChoiceRows::infoCard(QStringLiteral("bell"), t.text(tx::settingsRingtoneDesktopInfo), this));
  auto* section = new HalvixSettingsSection(t.text(tx::settingsCallRingtoneSection));
  QPointer<CallRingtoneScreen> self(this);
  for (ChimeTone tone : {ChimeTone::system, ChimeTone::halvix, ChimeTone::bright, ChimeTone::calm}) {
    // The system tone gets a bell, the three others a play icon.
    const QString icon = tone == ChimeTone::system ? QStringLiteral("bell") : QStringLiteral("play");
    section->addRow(new SettingsChoiceRow(QStringLiteral("ringtone-") + chimeToneName(tone), icon,
                                          ChimeToneL10n::localizedLabel(tone, t),
                                          ChimeToneL10n::localizedDescription(tone, t), tone == m_selected,
                                          [self, tone] {
                                            if (self) self->choose(tone);
                                          }));
  }
  list->addWidget(section);
  list->addStretch(1);
  // QScrollArea deletes its previous widget here, and with it the old rows and their callbacks.
  m_list->setWidget(content);
}
