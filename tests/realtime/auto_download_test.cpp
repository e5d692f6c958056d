/*
 * Checks when chat media may be fetched unasked, by driving ChatAutoDownloadSettings with stored
 * preferences, a fake set of network links and the fixture's clock. A test sets these inputs, asks
 * for a decision and waits for the answer. The settings hold their rules in memory once read, so a
 * test that wants a stored value read again has to restart the app first. The fake links belong to
 * the test and are installed anew after each such restart.
 */
#include "realtime_fixture.h"

#include "support/fake_network_links.h"

#include "core/services/chat_auto_download_settings.h"

#include <QVariant>

#include <chrono>

namespace {

using L = NetworkLink;
using R = AutoDownloadRule;

class AutoDownloadTest : public RealtimeFixture {
protected:
  // A new run of the app; the links stay the test's.
  void restart() {
    // The restart comes first and the fake is installed after it, so the new run asks the test's
    // links.
    restartApp();
    NetworkLinkService::setInstance(&links);
  }
  // A task that ends without a value counts as "no", so a refusal and a failed decision look the
  // same to the caller.
  bool decide(const QString& kind) { return runTask(ChatAutoDownloadSettings::shouldAutoDownload(kind)).value_or(false); }
  FakeNetworkLinks links;
};

TEST_F(AutoDownloadTest, DecisionsByKindRuleAndLinks) {
  struct Case {
    const char* name;
    QVariantMap stored;  // preference key suffix (photos, videos, files) → stored value
    QList<NetworkLink> links;
    // Kept in the order in which the loop below asks for the kinds, because the lists are compared
    // element by element.
    QStringList fetched;  // of image, video, audio, file
  };
  // The defaults show in the first rows: over Wi-Fi a photo goes, while video, audio and file do
  // not. Audio has no preference of its own and takes the rule for files.
  const QList<Case> cases = {
      {"defaults over Wi-Fi", {}, {L::wifi}, {"image"}},
      {"defaults over Ethernet and mobile", {}, {L::ethernet, L::mobile}, {"image"}},
      {"defaults over mobile data alone", {}, {L::mobile}, {}},
      {"only a VPN counts as unmetered", {}, {L::vpn}, {"image"}},
      {"a VPN with mobile data does not", {}, {L::vpn, L::mobile}, {}},
      {"no links", {}, {}, {}},
      {"only none", {{"photos", "always"}}, {L::none}, {}},
      {"videos always, over mobile data", {{"videos", "always"}}, {L::mobile}, {"video"}},
      {"audio follows files", {{"files", "wifi"}}, {L::wifi}, {"image", "audio", "file"}},
      {"photos never", {{"photos", "never"}, {"videos", "wifi"}}, {L::wifi}, {"video"}},
      {"a value naming no rule is the default", {{"photos", "sometimes"}, {"videos", "ALWAYS"}}, {L::wifi}, {"image"}},
      {"a value that is not text stops the reading",
       {{"photos", "never"}, {"videos", QVariant(true)}, {"files", "always"}}, {L::wifi}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rules are read once per run, so without a restart each case would still be judged by the
    // rules of the first.
    restart();
    // Preferences outlive the restart; a key left by the case before would otherwise stand in for
    // a default.
    for (const QString& media : {QStringLiteral("photos"), QStringLiteral("videos"), QStringLiteral("files")})
      Preferences::instance().remove("halvix:chatAutoDownload:" + media + ":v1");
    for (auto it = c.stored.begin(); it != c.stored.end(); ++it) {
      const QString key = "halvix:chatAutoDownload:" + it.key() + ":v1";
      // The bool must be stored as a bool to reach the non-text case. There photos has been read
      // as "never", the bool under videos ends the reading, and files stays at its default
      // although "always" is stored, so nothing is fetched.
      if (it.value().typeId() == QMetaType::Bool)
        Preferences::instance().setBool(key, it.value().toBool());
      else
        Preferences::instance().setString(key, it.value().toString());
    }
    links.setLinks(c.links);
    QStringList fetched;
    for (const QString& kind : {QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("audio"),
                                QStringLiteral("file")})
      if (decide(kind)) fetched << kind;
    EXPECT_EQ(fetched, c.fetched);
  }
}

TEST_F(AutoDownloadTest, RulesAreReadOnceAndAChosenRuleStays) {
  EXPECT_EQ(ChatAutoDownloadSettings::prefsKey(AutoDownloadMedia::videos), "halvix:chatAutoDownload:videos:v1");
  links.setLinks({L::mobile});
  // The count is taken after the links are set, so a later rise can come only from the decision.
  const int before = links.queries();
  EXPECT_FALSE(decide("video"));
  EXPECT_EQ(links.queries(), before);  // never: the network is not asked

  ChatAutoDownloadSettings::setRule(AutoDownloadMedia::videos, R::always);
  EXPECT_EQ(Preferences::instance().getString("halvix:chatAutoDownload:videos:v1"), "always");
  // Writes past the settings object. The load that follows must not pick up "never", since the
  // rules are already in memory.
  Preferences::instance().setString("halvix:chatAutoDownload:videos:v1", "never");
  ChatAutoDownloadSettings::load();
  EXPECT_EQ(ChatAutoDownloadSettings::ruleFor(AutoDownloadMedia::videos), R::always);
  EXPECT_TRUE(decide("video"));

  // Read back after a restart, whatever rule was written.
  for (const R rule : {R::wifi, R::always, R::never}) {
    ChatAutoDownloadSettings::setRule(AutoDownloadMedia::files, rule);
    // Drops the rule held in memory, so the value compared below has to come from the preference.
    restart();
    ChatAutoDownloadSettings::load();
    EXPECT_EQ(ChatAutoDownloadSettings::ruleFor(AutoDownloadMedia::files), rule);
  }

  // With links that cannot be read even the rule "always" fetches nothing.
  links.setFailing(true);
  ChatAutoDownloadSettings::setRule(AutoDownloadMedia::photos, R::always);
  EXPECT_FALSE(decide("image"));
}

TEST_F(AutoDownloadTest, ADaysTotalStopsUnaskedDownloadsUntilTheNextDayAndIsToldOnce) {
  links.setLinks({L::wifi});
  ChatAutoDownloadSettings::setRule(AutoDownloadMedia::photos, R::always);
  EXPECT_EQ(ChatAutoDownloadSettings::dayLimitBytes(), 512LL * 1024 * 1024) << "the default";
  ChatAutoDownloadSettings::setDayLimitBytes(1000);
  // The fallback notNow keeps a failed task from passing for either of the two verdicts the steps
  // expect.
  const auto verdict = [&](qint64 size) {
    return runTask(ChatAutoDownloadSettings::verdictFor("image", size)).value_or(AutoDownloadVerdict::notNow);
  };
  struct Step {
    qint64 size;
    AutoDownloadVerdict verdict;
  };
  // 400 and 500 go (900 of 1000); 200 more would pass it; one of no told size
  // goes while some is left; at 1000 nothing goes.
  const Step steps[] = {{400, AutoDownloadVerdict::fetch},
                        {500, AutoDownloadVerdict::fetch},
                        {200, AutoDownloadVerdict::dayLimitReached},
                        {0, AutoDownloadVerdict::fetch},
                        {0, AutoDownloadVerdict::dayLimitReached}};
  for (const Step& step : steps) {
    EXPECT_EQ(verdict(step.size), step.verdict) << step.size;
    // Asking for a verdict adds nothing to the total; noteFetched does. The total runs 400, 900,
    // stays at 900 because 900 + 200 is over 1000, and then reaches 1000 with the 100 noted for
    // the download of unknown size.
    if (step.verdict == AutoDownloadVerdict::fetch) ChatAutoDownloadSettings::noteFetched(step.size ? step.size : 100);
  }
  // Totals are kept by local date, so the UTC clock is converted before the lookup.
  EXPECT_EQ(ChatAutoDownloadSettings::fetchedOn(clock.nowUtc().toLocalTime().date()), 1000);
  EXPECT_TRUE(ChatAutoDownloadSettings::takeLimitNotice());
  EXPECT_FALSE(ChatAutoDownloadSettings::takeLimitNotice()) << "told once a day";
  // A rule that would not fetch anyway says nothing of the total.
  links.setLinks({L::mobile});
  // The total is already used up here, so notNow rather than dayLimitReached shows that the rule
  // and the links decide first.
  ChatAutoDownloadSettings::setRule(AutoDownloadMedia::photos, R::wifi);
  EXPECT_EQ(verdict(1), AutoDownloadVerdict::notNow);
  links.setLinks({L::wifi});

  // Kept across a restart, and a new day starts from nothing.
  restart();
  EXPECT_EQ(verdict(1), AutoDownloadVerdict::dayLimitReached);
  // A full 24 hours moves the local date on, and yesterday's 1000 no longer counts.
  clock.advance(Millis(24LL * 3600 * 1000));
  EXPECT_EQ(verdict(1), AutoDownloadVerdict::fetch);
  EXPECT_TRUE(ChatAutoDownloadSettings::takeLimitNotice());
  // No total at all.
  ChatAutoDownloadSettings::noteFetched(5000);
  // Zero means no limit: 5000 bytes are already noted for the day and 2^40 more are still allowed.
  ChatAutoDownloadSettings::setDayLimitBytes(0);
  EXPECT_EQ(verdict(1LL << 40), AutoDownloadVerdict::fetch);
}

}  // namespace
