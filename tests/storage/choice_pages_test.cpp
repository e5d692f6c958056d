/*
 * Drives the auto-download and ringtone settings pages through simulated clicks and compares the
 * marked row with the stored preference. Rows are found by object name, so those names are part of
 * what the tests rely on. The ringtone test also records the clip player, to count how often a
 * preview starts and when the player is released. The last test takes pictures of both pages.
 */
#include "storage_world.h"

#include "support/look_shots.h"
#include "support/recording_clip_player.h"

#include "core/services/chat_auto_download_settings.h"
#include "core/shared/services/storage/preferences.h"
#include "features/calls/services/call_ringtone_settings.h"
#include "features/calls/services/call_tone_clips.h"
#include "features/settings/presentation/screens/call_ringtone_screen.h"
#include "features/settings/presentation/screens/chat_auto_download_screen.h"
#include "features/settings/presentation/widgets/settings_choice_rows.h"

#include <QTest>

namespace {

class ChoicePagesTest : public StorageWorld {
protected:
  template <typename Page>
  SettingsChoiceRow* row(Page& page, const QString& key) {
    // The "template" keyword is required because the type of page depends on a template parameter;
    // without it the "<" would parse as a comparison.
    return page.template findChild<SettingsChoiceRow*>(key);
  }
  template <typename Page>
  bool marked(Page& page, const QString& key) {
    SettingsChoiceRow* r = row(page, key);
    // A missing row reads as not marked, so an expected false alone does not prove that the row
    // exists.
    return r && r->isSelected();
  }
  template <typename Page>
  void tap(Page& page, const QString& key) {
    SettingsChoiceRow* r = row(page, key);
    // A failed assertion leaves only this helper; the calling test runs on.
    ASSERT_TRUE(r) << key.toStdString();
    // The wait after the click has a condition that never holds, so it runs to its limit and gives
    // the page time to react.
    QTest::mouseClick(r, Qt::LeftButton);
    (void)driveUntil(clock, [] { return false; }, 60);
  }
};

TEST_F(ChoicePagesTest, AutoDownloadShowsStoredRulesAndStoresOnlyAlwaysOrNever) {
  // Stored before the page is built, so that the page opens with this older style of value.
  ASSERT_TRUE(Preferences::instance().setString(ChatAutoDownloadSettings::prefsKey(AutoDownloadMedia::videos), "wifi"));
  ChatAutoDownloadScreen page;
  page.show();
  // Photos keep their Wi-Fi default, videos their stored Wi-Fi: both show as On.
  const std::tuple<const char*, bool, bool> shown[] = {{"photos", true, false}, {"videos", true, false}, {"files", false, true}};
  for (const auto& [media, on, off] : shown) {
    EXPECT_EQ(marked(page, QStringLiteral("autodl-%1-on").arg(media)), on) << media;
    EXPECT_EQ(marked(page, QStringLiteral("autodl-%1-off").arg(media)), off) << media;
  }

  // This row is already marked through the default. The tap must still write "always", turning the
  // default into an explicit choice.
  tap(page, "autodl-photos-on");
  EXPECT_EQ(Preferences::instance().getString(ChatAutoDownloadSettings::prefsKey(AutoDownloadMedia::photos)), "always");
  tap(page, "autodl-files-on");
  tap(page, "autodl-videos-off");
  EXPECT_EQ(ChatAutoDownloadSettings::ruleFor(AutoDownloadMedia::files), AutoDownloadRule::always);
  EXPECT_EQ(Preferences::instance().getString(ChatAutoDownloadSettings::prefsKey(AutoDownloadMedia::videos)), "never");
  EXPECT_TRUE(marked(page, "autodl-files-on"));
  EXPECT_TRUE(marked(page, "autodl-videos-off"));
  EXPECT_FALSE(marked(page, "autodl-videos-on"));
}

TEST_F(ChoicePagesTest, ARingtonePreviewsOncePerTapAndLeavingStopsIt) {
  ClipPlayerLog players;
  // Installed before the page exists, so that whatever it plays, even while opening, is in the
  // log.
  players.install();
  ASSERT_TRUE(Preferences::instance().setString(CallRingtoneSettings::key, "calm"));
  // Held by pointer so the test can destroy the page midway and still read the log afterwards.
  auto page = std::make_unique<CallRingtoneScreen>();
  page->show();
  EXPECT_TRUE(marked(*page, "ringtone-calm"));
  EXPECT_TRUE(players.events().isEmpty()) << "opening plays nothing";

  tap(*page, "ringtone-bright");
  EXPECT_EQ(Preferences::instance().getString(CallRingtoneSettings::key), "bright");
  EXPECT_TRUE(marked(*page, "ringtone-bright"));
  tap(*page, "ringtone-bright");
  EXPECT_EQ(players.count("callChimePreview", "play"), 2) << "each tap plays once, the chosen tone too";
  EXPECT_EQ(players.events().last().clip, CallToneClips::motifWav(ChimeTone::bright));

  tap(*page, "ringtone-system");
  // The choice is stored as "system" even though the clip played is the halvix one, so the two
  // must not be mixed up when saving.
  EXPECT_EQ(Preferences::instance().getString(CallRingtoneSettings::key), "system");
  EXPECT_EQ(players.events().last().clip, CallToneClips::motifWav(ChimeTone::halvix)) << "the system tone sounds as the chime";

  clock.advance(Millis(5000));
  // Two taps on bright and one on system make three; five simulated seconds later the count has
  // not moved.
  EXPECT_EQ(players.count("callChimePreview", "play"), 3) << "a preview never repeats";
  page.reset();
  EXPECT_EQ(players.count("callChimePreview", "release"), 1) << "leaving stops and frees the player";
}

TEST_F(ChoicePagesTest, Shots) {
  // No preference is set in this test, so the check marks named below belong to the defaults:
  // photos on, files off and the halvix ringtone.
  LookShots shots(clock);
  shots.take(QStringLiteral("storage"), QStringLiteral("auto_download"), [] { return new ChatAutoDownloadScreen; },
             QSize(480, 900),
             {.parts = {"app-bar-title", "settings-info-card", "autodl-photos-on", "autodl-photos-on-check", "autodl-videos-off",
                        "autodl-files-off-check"}});
  shots.take(QStringLiteral("storage"), QStringLiteral("ringtone"), [] { return new CallRingtoneScreen; },
             QSize(480, 800),
             {.parts = {"settings-info-card", "ringtone-system", "ringtone-halvix", "ringtone-halvix-check", "ringtone-calm"}});
}

}  // namespace
