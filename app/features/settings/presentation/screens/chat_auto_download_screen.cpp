/*
 * Shows an on row and an off row for each of photos, videos and files, and stores the rule the
 * user taps. The page keeps no copy of the rules: choose() writes to ChatAutoDownloadSettings and
 * schedules a rebuild, and rebuild() reads each rule back from there to set the marks. The
 * settings therefore have to be loaded before the first build.
 */
#include "features/settings/presentation/screens/chat_auto_download_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/widgets/settings_choice_rows.h"
#include "l10n/keys/settings.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The return after the switch covers a value outside the three enumerators, which gets the same
// icon as files.
QString autoDownloadIconOf(AutoDownloadMedia media) {
  switch (media) {
    case AutoDownloadMedia::photos: return QStringLiteral("camera");
    case AutoDownloadMedia::videos: return QStringLiteral("play");
    case AutoDownloadMedia::files: return QStringLiteral("message");
  }
  return QStringLiteral("message");
}

}  // namespace

void ChatAutoDownloadScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("ChatAutoDownloadScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new ChatAutoDownloadScreen; });
}

// Gives the section title in the language of `t`, or an empty string for a value outside the three
// enumerators.
QString ChatAutoDownloadScreen::mediaLabel(AutoDownloadMedia media, const AppLocalizations& t) {
  switch (media) {
    case AutoDownloadMedia::photos: return t.text(tx::settingsAutoDownloadPhotos);
    case AutoDownloadMedia::videos: return t.text(tx::settingsAutoDownloadVideos);
    case AutoDownloadMedia::files: return t.text(tx::settingsAutoDownloadFilesAudio);
  }
  return {};
}

ChatAutoDownloadScreen::ChatAutoDownloadScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chat-auto-download-screen"));
  m_list = new QScrollArea;
  m_list->setObjectName(QStringLiteral("chat-auto-download-list"));
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setWidgetResizable(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->viewport()->setAutoFillBackground(false);
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsAutoDownloadTitle;
  options.currentRoute = QStringLiteral("/dashboard/settings");
  options.body = m_list;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  // The scaffold holds the title and outlives each rebuild, so its text is renewed here, apart
  // from the list.
  m_rebuild = new QueuedRebuild(this, [this] {
    m_scaffold->setTitle(AppLocalizations::of(this).text(tx::settingsAutoDownloadTitle));
    rebuild();
  });
  // The rules are read from this computer's preferences, at once.
  ChatAutoDownloadSettings::load();
  m_loading = false;
  // Has to follow load(), since the marks come from ruleFor().
  rebuild();
}

// The rule is stored first because the rebuild reads it back. The rebuild is scheduled, as the
// tapped row is still running its callback and would be deleted by a direct call.
void ChatAutoDownloadScreen::choose(AutoDownloadMedia media, AutoDownloadRule rule) {
  ChatAutoDownloadSettings::setRule(media, rule);
  m_rebuild->schedule();
}

void ChatAutoDownloadScreen::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(16, 16, 16, 24);
  list->setSpacing(16);
  list->addWidget(SettingsChoiceRows::infoCard(QStringLiteral("wifi"), t.text(tx::settingsAutoDownloadIntroDesktop), this));
  for (AutoDownloadMedia media : {AutoDownloadMedia::photos, AutoDownloadMedia::videos, AutoDownloadMedia::files}) {
    auto* section = new HalvixSettingsSection(mediaLabel(media, t));
    // Used in the row names in place of the translated label, so they don't change with the
    // language.
    const QString name = ChatAutoDownloadSettings::mediaName(media);
    const AutoDownloadRule rule = ChatAutoDownloadSettings::ruleFor(media);
    const QString icon = autoDownloadIconOf(media);
    QPointer<ChatAutoDownloadScreen> self(this);
    // Marked for every rule other than `never`, so exactly one of the two rows is marked. A tap
    // stores `always`: a rule that is neither of the two would show as on here and be replaced by
    // `always` once this row is tapped.
    section->addRow(new SettingsChoiceRow(QStringLiteral("autodl-") + name + QStringLiteral("-on"), icon,
                                          t.text(tx::settingsAutoDownloadOn), QString(), rule != AutoDownloadRule::never,
                                          [self, media] {
                                            if (self) self->choose(media, AutoDownloadRule::always);
                                          }));
    // The exact opposite of the test above; both rows compare the same `rule`, read once for this
    // section.
    section->addRow(new SettingsChoiceRow(QStringLiteral("autodl-") + name + QStringLiteral("-off"), icon,
                                          t.text(tx::settingsAutoDownloadOffManual), QString(), rule == AutoDownloadRule::never,
                                          [self, media] {
                                            if (self) self->choose(media, AutoDownloadRule::never);
                                          }));
    list->addWidget(section);
  }
  list->addStretch(1);
  // Hands the finished content to the scroll area, which deletes the previous one together with
  // its rows.
  m_list->setWidget(content);
}
