// PackAppLocalizations: every member forwarded by its key name, placeholder
// filling, and the delegate's choice between built-in catalogues and packs.

#include "l10n/keys/ai.h"
#include "l10n/keys/app.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/settings.h"
#include "l10n/keys/support.h"
#include "support/run_task.h"

#include "core/i18n/language_pack_service.h"
#include "core/i18n/pack_aware_localizations_delegate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// Makes a pack in memory, so the catalogue can be tested without files or a service. It is
// returned as a pointer to const, the form in which the catalogue receives it.
std::shared_ptr<const LanguagePack> pack(std::initializer_list<std::pair<QString, QString>> entries) {
  auto p = std::make_shared<LanguagePack>();
  for (const auto& [k, v] : entries) p->insert(k, v);
  return p;
}

TEST(PackCatalogue, InterpolateFillsPlaceholdersByPosition) {
  // Arguments are used in the order in which placeholders appear, so "{b} und {a}" with 3 and
  // "Ana" gives "3 und Ana". Missing arguments leave their placeholder standing, surplus ones are
  // ignored, and "{}" uses none up. A text with a plural, select or gender form is returned whole.
  // Inserted text is not searched again, so an argument "{b}" stays as it is.
  struct Case {
    const char* text;
    QVariantList args;
    const char* expected;
  } cases[] = {
      {"{b} und {a}", {3, "Ana"}, "3 und Ana"},
      {"{b} und {a}", {3}, "3 und {a}"},
      {"{x}", {1, 2}, "1"},
      {"kein Platzhalter", {1}, "kein Platzhalter"},
      {"{} bleibt, {n} nicht", {7}, "{} bleibt, 7 nicht"},
      {"{count, plural, one{# Gerät} other{# Geräte}}", {2}, "{count, plural, one{# Gerät} other{# Geräte}}"},
      {"{v, select, a{A} other{O}}", {"a"}, "{v, select, a{A} other{O}}"},
      {"{who, gender, other{x}}", {"a"}, "{who, gender, other{x}}"},
      {"{a}", {}, "{a}"},
      {"{a} {b}", {2.0, QVariant(0.25)}, "2.0 0.25"},
      {"{a}", {QStringLiteral("{b} \\n")}, "{b} \\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(PackAppLocalizations::interpolate(c.text, c.args), c.expected) << c.text;
}

TEST(PackCatalogue, MembersForwardTheirKeyNameAndArguments) {
  // The texts differ on purpose from what the keys' own arguments would suggest: other placeholder
  // names, another order, and a plural form the catalogue does not evaluate.
  PackAppLocalizations l("pt_BR", pack({{"navDevices", "Dispositivos"},
                                        {"appSplashStarting", "Iniciando {nome}…"},
                                        {"aiQovRunsCountOf", "{total} / {shown}"},
                                        {"settingsNavCustomizeInfo", "Até {n} atalhos"},
                                        {"commSessionsTimeDaysAgo", "{count, plural, one{ontem} other{há {count} dias}}"}}));
  EXPECT_EQ(l.localeName(), "pt_BR");
  EXPECT_EQ(l.text(tx::navDevices), "Dispositivos");
  // A missing entry shows its key name; there is no fallback to the English text at this level.
  EXPECT_EQ(l.text(tx::navSettings), "navSettings");
  EXPECT_EQ(l.text(tx::appSplashStarting, "Halvix"), "Iniciando Halvix…");
  // Arguments go to placeholders in text order, whatever their names.
  EXPECT_EQ(l.text(tx::aiQovRunsCountOf, 3, 10), "3 / 10");
  // A method the pack lacks shows its key, without arguments.
  EXPECT_EQ(l.text(tx::supportConsoleCompanyOwner, "Ana"), "supportConsoleCompanyOwner");
  // Fixed-value arguments are sent with their fixed value.
  EXPECT_EQ(l.text(tx::settingsNavCustomizeInfo, 9), "Até 4 atalhos");
  // The inner {count} is not filled either: one plural form makes the whole text exempt from
  // filling.
  EXPECT_EQ(l.text(tx::commSessionsTimeDaysAgo, 2), "{count, plural, one{ontem} other{há {count} dias}}");
}

// A getter returns the text as it stands, a method call fills its placeholders, and a setter
// throws, since a catalogue cannot be written to. An unknown name is answered with the name itself
// instead of an exception.
TEST(PackCatalogue, NoSuchMethodByInvocation) {
  PackAppLocalizations l("ku", pack({{"a", "A {x}"}}));
  EXPECT_EQ(l.noSuchMethod(Invocation::getter("a")), "A {x}");
  EXPECT_EQ(l.noSuchMethod(Invocation::method("a", {5})), "A 5");
  EXPECT_EQ(l.noSuchMethod(Invocation::getter("b")), "b");
  EXPECT_THROW(l.noSuchMethod(Invocation::setter("a", 1)), NoSuchMethodError);

  // The name is what stands between the first and the last quotation mark, so "a"b" in quotes
  // gives a"b. With a single mark, as in x"y, there is nothing to unwrap and the symbol is used
  // unchanged.
  struct Case {
    const char* symbol;
    const char* name;
  } cases[] = {{"Symbol(\"navDevices\")", "navDevices"}, {"navDevices", "navDevices"}, {"x\"y", "x\"y"}, {"\"a\"b\"", "a\"b"}};
  for (const Case& c : cases) {
    Invocation i;
    i.symbol = c.symbol;
    EXPECT_EQ(i.memberName(), c.name) << c.symbol;
  }
}

// The delegate's catalogue for `locale` (shared, as runTask copies results).
std::optional<std::shared_ptr<AppLocalizations>> load(const AppLocale& locale) {
  // The delegate hands over its catalogue with sole ownership, which cannot be copied, so it is
  // turned into a shared_ptr first. The locale is taken by value and so lives in the coroutine
  // frame until the load is done.
  auto run = [](AppLocale l) -> QCoro::Task<std::shared_ptr<AppLocalizations>> {
    co_return std::shared_ptr<AppLocalizations>(co_await PackAwareAppLocalizationsDelegate::load(l));
  };
  return runTask(run(locale));
}

// Installs a service whose cache and asset folders both lie in the temporary directory. Only the
// asset folder is created here; writeCachedPack() makes the cache folder when it needs it.
class PackDelegate : public ::testing::Test {
protected:
  void SetUp() override {
    auto service = std::make_unique<LanguagePackService>();
    service->setCacheDir(dir.filePath("l10n_packs"));
    service->setAssetDir(dir.filePath("assets"));
    QDir().mkpath(dir.filePath("assets"));
    LanguagePackService::setInstance(std::move(service));
  }
  void TearDown() override { LanguagePackService::setInstance(nullptr); }

  void cache(const QString& key, const QJsonObject& texts) {
    // A failed ASSERT in a helper ends the helper only; the calling test goes on, already marked
    // as failed.
    ASSERT_TRUE(LanguagePackService::instance().writeCachedPack(key, QJsonDocument(texts).toJson()));
  }

  QTemporaryDir dir;
};

// Packs are cached for two built-in languages and one other, to show that the language decides
// before any pack is considered.
TEST_F(PackDelegate, BuiltInLanguagesNeverTakePackTexts) {
  cache("de", {{"navSettings", "AUS DEM PAKET"}});
  cache("pt", {{"navSettings", "Configurações"}, {"n", 3}});
  cache("zh_Hant", {{"navSettings", "設定"}});
  ASSERT_TRUE(runTask(LanguagePackService::instance().warmUp()));

  // A regional form counts as the built-in language too: Swiss German gets the German class, not
  // the cached pack.
  auto de = load(AppLocale("de", {}, "CH"));
  ASSERT_TRUE(de && *de);
  EXPECT_EQ((*de)->text(tx::navSettings), AppLocalizationsDe().text(tx::navSettings));
  // Equal texts alone could be a coincidence; the failed cast shows that the catalogue is not a
  // pack one.
  EXPECT_EQ(dynamic_cast<PackAppLocalizations*>(de->get()), nullptr);

  // Chinese in Traditional script is still Chinese: the built-in class answers.
  auto hant = load(AppLocale("zh", "Hant"));
  EXPECT_EQ((*hant)->localeName(), "zh");

  auto pt = load(AppLocale("pt", {}, "BR"));
  // Fatal on purpose, because the static_cast further down is only valid if the object has this
  // type.
  ASSERT_NE(dynamic_cast<PackAppLocalizations*>(pt->get()), nullptr);
  EXPECT_EQ((*pt)->text(tx::navSettings), "Configurações");
  // The catalogue keeps the name of the locale asked for, although its texts come from the pack
  // "pt".
  EXPECT_EQ((*pt)->localeName(), "pt_BR");
  EXPECT_EQ(static_cast<PackAppLocalizations*>(pt->get())->pack().size(), 1);  // the number is no entry

  // Swedish is neither built in nor cached, so English answers.
  auto sv = load(AppLocale("sv"));
  EXPECT_EQ((*sv)->localeName(), "en");

  // Support is not a fixed list: Portuguese counts because its pack was found, and Swedish does
  // not because none was.
  EXPECT_TRUE(PackAwareAppLocalizationsDelegate::isSupported(AppLocale("pt")));
  EXPECT_FALSE(PackAwareAppLocalizationsDelegate::isSupported(AppLocale("sv")));
  const QList<AppLocale> extra = packOnlyLocales();
  // The cached "de" and "zh_Hant" packs are missing from this list, since their languages are
  // built in.
  EXPECT_EQ(extra, (QList<AppLocale>{AppLocale("pt")}));
}

TEST_F(PackDelegate, PackKeysAndLocales) {
  struct Case {
    AppLocale locale;
    const char* key;
  } cases[] = {{AppLocale("fa", {}, "IR"), "fa"}, {AppLocale("zh", "Hant", "TW"), "zh_Hant"}, {AppLocale("iw"), "he"}};
  // A key keeps the script and drops the region: zh-Hant-TW gives "zh_Hant" and fa-IR gives "fa".
  // The old code "iw" is looked up as "he".
  for (const Case& c : cases) EXPECT_EQ(LanguagePackService::packKeyForLocale(c.locale), c.key);
  // The part after the underscore is taken as a script whatever it looks like, so XX lands there
  // and not in the region. An empty part, as in "pt_", counts as none.
  EXPECT_EQ(LanguagePackService::localeForPackKey("sr_XX"), AppLocale("sr", "XX"));
  EXPECT_EQ(LanguagePackService::localeForPackKey("pt_"), AppLocale("pt"));
  // A key becomes a file name in the pack folders, so one containing a path separator is not
  // valid.
  EXPECT_FALSE(LanguagePackService::isValidPackKey("../de"));
  EXPECT_FALSE(LanguagePackService::isValidPackKey("de/x"));
}

TEST_F(PackDelegate, AnUnreadableCachedPackFallsBackToTheAsset) {
  QFile bad(dir.filePath("l10n_packs/sv.json"));
  // QFile does not create missing folders, so this has to come before the open below.
  QDir().mkpath(dir.filePath("l10n_packs"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("{not json");
  bad.close();
  QFile asset(dir.filePath("assets/sv.json"));
  ASSERT_TRUE(asset.open(QIODevice::WriteOnly));
  asset.write(R"({"navSettings": "Inställningar"})");
  asset.close();

  // No warmUp() has run; loadPack() looks in the cache, fails to parse that file and goes on to
  // the asset by itself.
  auto sv = runTask(LanguagePackService::instance().loadPack(AppLocale("sv")));
  ASSERT_TRUE(sv && *sv);
  EXPECT_EQ((*sv)->value("navSettings"), "Inställningar");
  // The pack that was loaded from the asset now counts as present, for a regional form as well.
  EXPECT_TRUE(LanguagePackService::instance().hasPackFor(AppLocale("sv", {}, "SE")));
}

}  // namespace
