// LocaleController: tags, the stored choice, the backend's copy, direction;
// CallLanguages; appL10n and the localisation scope.

#include "l10n/keys/nav.h"
#include "support/run_task.h"

#include "core/i18n/app_localization_scope.h"
#include "core/i18n/language_pack_service.h"
#include "core/i18n/locale_controller.h"
#include "core/shared/services/storage/preferences.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

class LocaleFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath("prefs.json")));
    LocaleController::setInstance(std::make_unique<LocaleController>());
    // Both port functions capture `this`, so the controller must not be used once the fixture is
    // gone; TearDown removes it first. `signedIn` is read when the port is asked, not when it is
    // set, which lets a test sign out halfway through.
    LocaleController::instance().setBackendPort({[this] { return signedIn; },
                                                 [this](QString tag) -> QCoro::Task<> {
                                                   // `tag` is a by-value parameter, so the coroutine
                                                   // frame holds its own copy. The co_return below is
                                                   // what makes this lambda a coroutine at all; without
                                                   // it the body would be a plain function that returns
                                                   // no Task.
                                                   sent << tag;
                                                   co_return;
                                                 }});
  }
  void TearDown() override {
    // Drops the choice while both instances are still in place, because setLocale works on the
    // stored `app_locale`. The layout direction belongs to the whole application, so a language
    // left chosen could reach the next test.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    LocaleController::setInstance(nullptr);
    Preferences::setInstance(nullptr);
  }

  QTemporaryDir dir;
  bool signedIn = true;
  QStringList sent;
};

// Reading a tag is lenient about form and strict about language. Spaces, case and underscores are
// tolerated, and a region is dropped, so "fa-IR" gives `fa`. Chinese has one supported form, so
// even "zh_TW" gives `zh-Hans`. An unsupported language such as "pt-BR" gives nullopt rather than
// a near match.
TEST(LocaleTags, LocaleForTag) {
  struct Case {
    const char* tag;
    std::optional<AppLocale> expected;
  } cases[] = {
      {"  ZH-HANS ", AppLocale("zh", "Hans")}, {"zh_TW", AppLocale("zh", "Hans")}, {"zh", AppLocale("zh", "Hans")},
      {"de", AppLocale("de")},                 {"fa-IR", AppLocale("fa")},        {"pt-BR", std::nullopt},
      {"", std::nullopt},                      {"e", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LocaleController::localeForTag(c.tag), c.expected) << c.tag;
}

// The written tag keeps the script and loses the region: zh-Hans-CN becomes "zh-Hans" and ar-EG
// becomes "ar". The old code "iw" comes out as "he", which also shows that this direction does not
// check whether the language is supported.
TEST(LocaleTags, TagForLocale) {
  struct Case {
    AppLocale locale;
    const char* expected;
  } cases[] = {
      {AppLocale("en", {}, "US"), "en"}, {AppLocale("zh"), "zh"},        {AppLocale("zh", "Hant"), "zh-Hant"},
      {AppLocale("zh", "Hans", "CN"), "zh-Hans"}, {AppLocale("iw"), "he"}, {AppLocale("ar", {}, "EG"), "ar"},
  };
  for (const Case& c : cases) EXPECT_EQ(LocaleController::tagForLocale(c.locale), c.expected) << qPrintable(c.locale.toString());
  const QList<AppLocale> supported = LocaleController::supportedLocales();
  // Stops the test on a wrong size, since the index 5 below would be out of range in a shorter
  // list.
  ASSERT_EQ(supported.size(), 8);
  EXPECT_EQ(supported.first(), AppLocale("en"));
  // The position is checked as well as the content, so reordering the supported languages fails
  // here.
  EXPECT_EQ(supported[5], AppLocale("zh", "Hans"));
}

// A call language needs a region, so one is filled in or replaced: plain `en` and en-AU both give
// "en-GB", en-US stays, and de-AT becomes "de-DE". A language without a call language gives
// nullopt, as does an empty one.
TEST(LocaleTags, CallLanguageForLocale) {
  struct Case {
    AppLocale locale;
    std::optional<QString> expected;
  } cases[] = {
      {AppLocale("en"), "en-GB"},          {AppLocale("en", {}, "US"), "en-US"}, {AppLocale("en", {}, "AU"), "en-GB"},
      {AppLocale("de", {}, "AT"), "de-DE"}, {AppLocale("pt", {}, "BR"), "pt-PT"}, {AppLocale("zh", "Hans"), "zh-CN"},
      {AppLocale("he"), std::nullopt},     {AppLocale(""), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CallLanguages::forLocale(c.locale), c.expected) << qPrintable(c.locale.toString());
}

// One controller serves all rows, so load() must also clear what the row before it set: the empty
// string follows "zh-Hans" and has to end at nullopt.
TEST_F(LocaleFixture, LoadReadsTheStoredTag) {
  struct Case {
    std::optional<QString> stored;
    std::optional<AppLocale> expected;
  } cases[] = {
      {QStringLiteral("fr"), AppLocale("fr")},
      {QStringLiteral("zh-Hans"), AppLocale("zh", "Hans")},
      {QStringLiteral(""), std::nullopt},
      {QStringLiteral("klingon"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // An absent key and an empty string are different cases. The remove is needed because the row
    // before left "klingon" stored.
    if (c.stored)
      Preferences::instance().setString("app_locale", *c.stored);
    else
      Preferences::instance().remove("app_locale");
    ASSERT_TRUE(runTask(LocaleController::instance().load()));
    EXPECT_EQ(LocaleController::instance().locale(), c.expected) << qPrintable(c.stored.value_or("(none)"));
    // An unknown tag stays stored until the next choice.
    EXPECT_EQ(Preferences::instance().getString("app_locale"), c.stored);
  }
}

// The steps build on one another: `sent` grows to two entries, and the later steps check that it
// stays there.
TEST_F(LocaleFixture, SetLocaleStoresSendsAndTurnsTheLayout) {
  auto& controller = LocaleController::instance();
  QSignalSpy changed(&controller, &LocaleController::localeChanged);

  // The region is gone before anything is stored or sent: fa-IR arrives as "fa" in the preferences
  // and in `sent`.
  ASSERT_TRUE(runTask(controller.setLocale(AppLocale("fa", {}, "IR"))));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(Preferences::instance().getString("app_locale"), QStringLiteral("fa"));
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(controller.formattingLocale(), "fa");

  ASSERT_TRUE(runTask(controller.setLanguageTag("zh-Hans")));
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
  // The formatting locale joins language and script with an underscore, while the stored and sent
  // tag uses a hyphen.
  EXPECT_EQ(controller.formattingLocale(), "zh_Hans");
  EXPECT_EQ(sent, (QStringList{"fa", "zh-Hans"}));

  // "System default" forgets the choice and tells the backend nothing.
  ASSERT_TRUE(runTask(controller.setLocale(std::nullopt)));
  EXPECT_FALSE(Preferences::instance().contains("app_locale"));
  EXPECT_EQ(sent.size(), 2);

  // Signed out: stored locally only.
  signedIn = false;
  ASSERT_TRUE(runTask(controller.setLocale(AppLocale("ar"))));
  EXPECT_EQ(Preferences::instance().getString("app_locale"), QStringLiteral("ar"));
  EXPECT_EQ(sent.size(), 2);
}

TEST_F(LocaleFixture, ScopeFollowsTheChoiceAndAppL10nNeverFails) {
  auto& scope = AppLocalizationScope::instance();
  QSignalSpy changed(&scope, &AppLocalizationScope::changed);
  ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale("de"))));
  EXPECT_EQ(AppLocalizations::of(nullptr).localeName(), "de");
  // Compares with the built-in German class instead of a literal, so rewording the translation
  // does not break the test.
  EXPECT_EQ(AppLocalizations::of(nullptr).text(tx::navSettings), AppLocalizationsDe().text(tx::navSettings));
  // Only a minimum is required; how many signals one change may cause is left open.
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(appL10n()->localeName(), "de");

  // A language outside the eight, without a pack: English, for both.
  ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale("he"))));
  EXPECT_EQ(appL10n()->localeName(), "en");
  EXPECT_EQ(AppLocalizations::of(nullptr).localeName(), "en");
}

// A screen that reads its first texts is not told of a change from inside
// that read (it would build itself again in the middle of its first build and
// leave the first build's widgets behind); a language chosen later, or before
// any read, is heard.
TEST(LocaleScope, TheFirstReadOfTheTextsIsNoChange) {
  QTemporaryDir dir;
  Preferences::setInstance(std::make_unique<Preferences>(dir.filePath("prefs.json")));
  auto& scope = AppLocalizationScope::instance();
  int heard = 0;
  QObject screen;
  // `screen` is the context object of the connection. It is declared after `heard` and so
  // destroyed before it, which ends the connection before the captured counter goes away.
  QObject::connect(&scope, &AppLocalizationScope::changed, &screen, [&] { ++heard; });
  EXPECT_EQ(AppLocalizations::of(&screen).localeName(), "en");
  // Delivers anything the read may have queued. Without this a late notification would go unseen
  // and the zero below would prove nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(heard, 0) << "nothing was shown in another language";
  ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale("ar"))));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(AppLocalizations::of(&screen).localeName(), "ar");
  // The scope is shared with other tests, so the choice is taken back while the preferences can
  // still be written.
  runTask(LocaleController::instance().setLocale(std::nullopt));
  Preferences::setInstance(nullptr);
}

TEST_F(LocaleFixture, ScopeShowsAPackLanguageOnceItsPackIsRead) {
  auto packs = std::make_unique<LanguagePackService>();
  packs->setCacheDir(dir.filePath("l10n_packs"));
  // This folder is never created, which leaves the cached pack as the only source of Portuguese
  // texts.
  packs->setAssetDir(dir.filePath("no-assets"));
  // The pack has to be on disk before warmUp(), which finds the packs that are there.
  ASSERT_TRUE(packs->writeCachedPack("pt", R"({"navSettings": "Configurações"})"));
  LanguagePackService::setInstance(std::move(packs));
  ASSERT_TRUE(runTask(LanguagePackService::instance().warmUp()));

  auto& scope = AppLocalizationScope::instance();
  scope.current();  // attaches the scope to this test's controller
  QSignalSpy changed(&scope, &AppLocalizationScope::changed);
  ASSERT_TRUE(runTask(LocaleController::instance().setLocale(AppLocale("pt", {}, "BR"))));
  // The pack is read asynchronously, so the signal may come during setLocale or later. The count
  // is checked first because wait() only notices signals emitted after it starts and would
  // otherwise run into its two seconds.
  ASSERT_TRUE(changed.count() > 0 || changed.wait(2000));
  EXPECT_EQ(AppLocalizations::of(nullptr).text(tx::navSettings), "Configurações");
  // The pack has no such entry, so the key name itself is shown, not the English text.
  EXPECT_EQ(AppLocalizations::of(nullptr).text(tx::navDevices), "navDevices");
  // Code without a screen never gets pack texts.
  EXPECT_EQ(appL10n()->localeName(), "en");
  // The fixture's TearDown knows nothing of the pack service, so the test removes it itself.
  LanguagePackService::setInstance(nullptr);
}

}  // namespace
