// Dates, times, numbers and names as a reader of each language writes them:
// the one formatting service's forms, the plans' one set of names, access
// scopes in words, and the languages named in the reader's language.

#include "support/run_task.h"

#include "core/i18n/locale_controller.h"
#include "core/services/ai_chat/ai_chat_token_format.h"
#include "core/services/ai_platform/plan_names.h"
#include "core/shared/services/storage/preferences.h"
#include "core/shared/utils/clock_text.h"
#include "core/shared/utils/number_text.h"
#include "core/shared/utils/oauth_scope_text.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

namespace {

// Gives a test its own preferences and controller. There are two ways to pick a language: speak()
// sets it for code that asks the controller, while texts() returns one catalogue and leaves the
// controller alone, so two languages can be compared side by side.
class ReaderForms : public ::testing::Test {
protected:
  void SetUp() override {
    Preferences::setInstance(std::make_unique<Preferences>(dir.filePath("prefs.json")));
    LocaleController::setInstance(std::make_unique<LocaleController>());
  }
  void TearDown() override {
    // Forgets the choice while the controller and the preferences it writes to still exist.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    LocaleController::setInstance(nullptr);
    Preferences::setInstance(nullptr);
  }
  static void speak(const char* tag) {
    // localeForTag() gives nullopt for an unsupported tag, and setLocale would then quietly choose
    // the system default. Tests must therefore pass tags of supported languages.
    runTask(LocaleController::instance().setLocale(LocaleController::localeForTag(QString::fromLatin1(tag))));
  }
  static std::unique_ptr<AppLocalizations> texts(const char* tag) {
    return lookupAppLocalizations(AppLocale::fromTag(QString::fromLatin1(tag)));
  }

  QTemporaryDir dir;
};

// 20:12 on New Year's Eve, in the local time zone the tests run in.
QDateTime evening() { return QDateTime(QDate(2026, 12, 31), QTime(20, 12)); }

TEST_F(ReaderForms, DatesAndTimesInEachLanguagesOrderClockAndDigits) {
  // The rows differ in more than words. English and Arabic use a twelve-hour clock, the others
  // twenty-four hours. Persian has its own digits but keeps the Gregorian year, and Arabic is
  // written here with Western digits. The German full date is all numbers, while its month and day
  // use the short month name.
  const struct {
    const char* tag;
    QString time, monthDay, monthDayTime, day;
  } cases[] = {
      {"en", "8:12 PM", "Dec 31", "Dec 31, 8:12 PM", "Dec 31, 2026"},
      {"de", "20:12", "31. Dez.", "31. Dez., 20:12", "31.12.2026"},
      {"fr", "20:12", "31 déc.", "31 déc., 20:12", "31 déc. 2026"},
      {"fa", "۲۰:۱۲", "۳۱ دسامبر", "۳۱ دسامبر, ۲۰:۱۲", "۳۱ دسامبر ۲۰۲۶"},
      // ICU marks the slashes as right to left, so the day stays in its order.
      {"ar", "8:12 م", "31 ديسمبر", "31 ديسمبر, 8:12 م", "31\u200F/12\u200F/2026"},
  };
  for (const auto& c : cases) {
    // Adds the language to the message of a failure inside this round of the loop; otherwise the
    // rows could not be told apart.
    SCOPED_TRACE(c.tag);
    // The ClockText calls below take no language; they follow the controller, so the choice has to
    // be made first.
    speak(c.tag);
    EXPECT_EQ(ClockText::time(evening().time()), c.time);
    EXPECT_EQ(ClockText::monthDay(evening().date(), false, true), c.monthDay);
    EXPECT_EQ(ClockText::monthDayTime(evening()), c.monthDayTime);
    EXPECT_EQ(ClockText::day(evening().date()), c.day);
  }
}

TEST_F(ReaderForms, ADateTheBackendSendsIsReadThenWrittenInTheReadersForm) {
  speak("de");
  // The same instant as the string below, milliseconds included, given in UTC. Both sides of the
  // comparison are then formatted by ClockText, so the test holds in whatever time zone it runs.
  const QDateTime at = QDateTime(QDate(2027, 1, 28), QTime(1, 4, 45, 141), QTimeZone::utc());
  EXPECT_EQ(ClockText::backendDateTime(QStringLiteral("2027-01-28T01:04:45.141Z")), ClockText::dateTime(at));
  EXPECT_EQ(ClockText::backendDay(QStringLiteral("2026-11-22")), QStringLiteral("22.11.2026"))
      << "a day alone is that day, not its midnight moved to local time";
  // Text that is no date gives the fallback passed in, not the text itself.
  EXPECT_EQ(ClockText::backendDay(QStringLiteral("soon"), QStringLiteral("-")), QStringLiteral("-"));
  // Without a fallback, a missing date gives an empty string.
  EXPECT_TRUE(ClockText::backendDateTime(QString()).isEmpty());
}

TEST_F(ReaderForms, TheWeekStartsOnTheLanguagesFirstDay) {
  const struct {
    const char* tag;
    Qt::DayOfWeek first;
    QString firstName;
  } cases[] = {
      {"en", Qt::Sunday, "Sun"},
      {"de", Qt::Monday, "Mo"},
      {"fa", Qt::Saturday, "شنبه"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    speak(c.tag);
    const QList<Qt::DayOfWeek> week = ClockText::week();
    // Stops before first() is called on a list that could be empty.
    ASSERT_EQ(week.size(), 7);
    EXPECT_EQ(week.first(), c.first);
    // A set drops duplicates, so a size of 7 proves that no day is missing or repeated, whichever
    // comes first.
    EXPECT_EQ(QSet<Qt::DayOfWeek>(week.begin(), week.end()).size(), 7);
    EXPECT_EQ(ClockText::weekday(week.first()), c.firstName);
  }
}

TEST_F(ReaderForms, NumbersInTheLanguagesShortFormAndDigits) {
  // The locale is passed in here, so speak() is not needed. The short form rounds to one decimal:
  // 1234567 is 1.23 million and becomes "1,2 Mio.", joined by a no-break space. Where a language
  // has no short form, the full number is grouped instead, as in "7.200". decimal() never groups
  // in these rows: the same value gives "7200,0".
  const struct {
    const char* locale;
    double value;
    QString compact, decimal;
  } cases[] = {
      {"en", 7200, "7.2K", "7200.0"},
      {"de", 7200, "7.200", "7200,0"},  // German has no short form for thousands
      {"de", 1'234'567, "1,2\u00A0Mio.", "1234567,0"},
      {"fa", 1500, "۱٫۵\u00A0هزار", "۱۵۰۰٫۰"},
      {"ar", 1500, "1.5\u00A0ألف", "1500.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(NumberText::compact(QString::fromLatin1(c.locale), c.value), c.compact);
    // The last argument is the number of decimals, which is why 7200 is written with a zero after
    // the separator.
    EXPECT_EQ(NumberText::decimal(QString::fromLatin1(c.locale), c.value, 1), c.decimal);
  }
  // Rounding a half to the even digit would give 2.4 here.
  EXPECT_EQ(NumberText::decimal(QStringLiteral("en"), 2.45, 1), "2.5") << "halves away from zero";
  EXPECT_EQ(NumberText::grouped(QStringLiteral("de"), 49999), "49.999");
}

TEST_F(ReaderForms, TokenCountsKeepTheHouseFormWhereTheLanguageHasNoWordsForIt) {
  // Below a thousand the number stays whole, so 999 is "999". Above that it is shortened to one
  // decimal, 1234 to "1.2k", and a zero decimal is dropped, 25000 to "25k". French gets the same
  // form with a point, not its own comma. Persian and Arabic have a word for thousand and use it
  // after a no-break space.
  const struct {
    const char* tag;
    qint64 count;
    QString shown;
  } cases[] = {
      {"en", 1234, "1.2k"},
      {"en", 25'000, "25k"},
      {"en", 2'500'000, "2.5M"},
      {"fr", 1234, "1.2k"},  // the count keeps its point and its suffix
      {"de", 999, "999"},
      {"fa", 1234, "\u06F1\u066B\u06F2\u00A0\u0647\u0632\u0627\u0631"},
      {"ar", 1234, "1.2\u00A0\u0623\u0644\u0641"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    // fmtTokens() is given the count alone, so the language must come from the controller.
    speak(c.tag);
    EXPECT_EQ(AiChatRoomScreenState::fmtTokens(c.count), c.shown);
  }
}

TEST_F(ReaderForms, EachPlanHasOneNameWhateverServiceNamesIt) {
  const auto en = texts("en");
  const auto de = texts("de");
  // A known tier key wins over the backend's name: "standard" sent as "Team" is still Normal, and
  // "promax" sent as "Enterprise" is Pro Max. With an unknown key the backend's name is shown as
  // it is, and if that is empty the key is turned into words, "team_plus" into "Team plus". The
  // key "enterprise" without a name has a translation of its own.
  const struct {
    const char* key;
    const char* backendName;
    QString english, german;
  } cases[] = {
      {"free", "", "Free", "Kostenlos"},
      {"normal", "Home", "Normal", "Normal"},
      {"basic", "", "Normal", "Normal"},  // the sharing service's word for it
      {"standard", "Team", "Normal", "Normal"},
      {"pro", "Pro", "Pro", "Pro"},
      {"promax", "Enterprise", "Pro Max", "Pro Max"},
      {"team_plus", "", "Team plus", "Team plus"},  // no tier: its key as words
      {"business", "Business Plus", "Business Plus", "Business Plus"},
      {"enterprise", "", "Enterprise", "Unternehmen"},  // a company plan by its key alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const QString key = QString::fromLatin1(c.key);
    const QString name = QString::fromLatin1(c.backendName);
    EXPECT_EQ(PlanNames::name(*en, key, name), c.english);
    EXPECT_EQ(PlanNames::name(*de, key, name), c.german);
  }
}

TEST_F(ReaderForms, ScopesReadAsWhatTheyLetAnAppDo) {
  const auto en = texts("en");
  const auto de = texts("de");
  // Reading and writing get different verbs, and "profile", which names no action, is described as
  // reading. An unknown scope is returned unchanged in both languages, so the reader still sees
  // what is being asked for.
  const struct {
    const char* scope;
    QString english, german;
  } cases[] = {
      {"devices:read", "See your devices", "Deine Geräte sehen"},
      {"devices:write", "Change your devices", "Deine Geräte ändern"},
      {"notes:read", "See your notes", "Deine Notizen sehen"},
      {"profile", "See your profile", "Dein Profil sehen"},
      {"billing:refund", "billing:refund", "billing:refund"},  // one this app has no words for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scope);
    EXPECT_EQ(OAuthScopeText::describe(*en, QString::fromLatin1(c.scope)), c.english);
    EXPECT_EQ(OAuthScopeText::describe(*de, QString::fromLatin1(c.scope)), c.german);
  }
}

TEST_F(ReaderForms, LanguagesAreNamedInTheReadersLanguage) {
  const auto named = [](const char* tag) {
    // Searches the controller's own list, so a language that is not offered cannot be named by
    // accident.
    for (const HalvixLanguage& language : LocaleController::languages())
      if (language.tag == QLatin1String(tag)) return LocaleController::nameInEffectiveLanguage(language);
    // Reached when no language has the tag; the empty name then fails the comparison in the
    // caller.
    return QString();
  };
  // The names depend on the language in force at the time of the call, so speak() has to come
  // before the lookups it is meant for.
  speak("de");
  EXPECT_EQ(named("fr"), "Französisch");
  // A language is named for the reader, not in its own words: English is "Englisch" while German
  // is chosen.
  EXPECT_EQ(named("en"), "Englisch");
  speak("fa");
  EXPECT_EQ(named("de"), "آلمانی");
  speak("en");
  EXPECT_EQ(named("de"), "German");
}

}  // namespace
