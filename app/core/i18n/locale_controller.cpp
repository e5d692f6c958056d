/*
 * Holds the interface language as an optional locale, where no value means the system's, and
 * carries each change to the formatting defaults, layout direction, stored preference and backend.
 * load() and setLocale() both run applyFormattingDefault() before setting the notifier, whose
 * change signal goes on as localeChanged; of the two, only setLocale() writes the preference and
 * starts the backend sync. Tags are made by tagForLocale() and read back by localeForTag(), both
 * working from the languages() table. CallLanguages maps the effective locale onto a separate
 * table of region codes.
 */
#include "core/i18n/locale_controller.h"

#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"
#include "core/shared/services/storage/preferences.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace {

const QString kAppLocalePref = QStringLiteral("app_locale");

std::unique_ptr<LocaleController>& localeControllerSlot() {
  return AppRoot::current().slot<LocaleController>();
}

}  // namespace

LocaleController::LocaleController(QObject* parent) : QObject(parent) {
  connect(&m_notifier, &ChangeNotifier::changed, this, &LocaleController::localeChanged);
}

LocaleController& LocaleController::instance() {
  auto& slot = localeControllerSlot();
  if (!slot) slot = std::make_unique<LocaleController>();
  return *slot;
}

// The controller held before is destroyed here, so a reference taken from instance() earlier must
// not be used afterwards. Null empties the slot, and the next instance() call makes a fresh
// controller.
void LocaleController::setInstance(std::unique_ptr<LocaleController> controller) { localeControllerSlot() = std::move(controller); }

const std::vector<HalvixLanguage>& LocaleController::languages() {
  static const std::vector<HalvixLanguage> table = {
      {"en", AppLocale("en"), "English", "English", false},
      {"de", AppLocale("de"), "German", "Deutsch", false},
      {"fr", AppLocale("fr"), "French", "Français", false},
      {"it", AppLocale("it"), "Italian", "Italiano", false},
      {"es", AppLocale("es"), "Spanish", "Español", false},
      {"zh-Hans", AppLocale("zh", "Hans"), "Chinese (Simplified)", "简体中文", false},
      {"fa", AppLocale("fa"), "Persian", "فارسی", true},
      {"ar", AppLocale("ar"), "Arabic", "العربية", true},
  };
  return table;
}

QString LocaleController::nameInEffectiveLanguage(const HalvixLanguage& language) {
  // Empty until load() or setLocale() has run; names are then given in English.
  QString reader = instance().formattingLocale();
  if (reader.isEmpty()) reader = QStringLiteral("en");
  const icu::Locale named = icu::Locale::createCanonical(language.locale.toString(u'_').toUtf8().constData());
  const icu::Locale in = icu::Locale::createCanonical(reader.toUtf8().constData());
  icu::UnicodeString text;
  named.getDisplayName(in, text);
  if (text.isEmpty()) return language.englishName;
  QString out(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
  // ICU writes a name as a list entry would ("français"); a line of its own
  // begins with a capital where the language has capitals.
  if (!out.isEmpty()) out[0] = out[0].toUpper();
  return out;
}

// The region plays no part: de with region AT gives "de". A row with a script matches only that
// script, so zh with Hant passes over the "zh-Hans" row and is spelled out below as "zh-Hant".
QString LocaleController::tagForLocale(const AppLocale& locale) {
  for (const HalvixLanguage& row : languages()) {
    if (row.locale.languageCode() != locale.languageCode()) continue;
    if (row.locale.scriptCode().isEmpty() || row.locale.scriptCode() == locale.scriptCode()) return row.tag;
  }
  QString tag = locale.languageCode();
  if (!locale.scriptCode().isEmpty()) tag += u'-' + locale.scriptCode();
  return tag;
}

std::optional<AppLocale> LocaleController::localeForTag(const QString& tag) {
  const QString t = tag.trimmed();
  for (const HalvixLanguage& row : languages())
    if (row.tag.compare(t, Qt::CaseInsensitive) == 0) return row.locale;
  // Starts at the full length so that a tag without a separator is taken whole, then moves to the
  // earlier of "-" and "_". "de_AT" has no exact row, is cut at 2 and finds the "de" row.
  qsizetype cut = t.size();
  for (QChar sep : {u'-', u'_'}) {
    const qsizetype at = t.indexOf(sep);
    if (at >= 0 && at < cut) cut = at;
  }
  const QString language = t.left(cut).toLower();
  for (const HalvixLanguage& row : languages())
    if (row.locale.languageCode() == language) return row.locale;
  return std::nullopt;
}

QList<AppLocale> LocaleController::supportedLocales() {
  QList<AppLocale> out;
  for (const HalvixLanguage& row : languages()) out << row.locale;
  return out;
}

AppLocale LocaleController::effectiveLocale() const { return m_notifier.value().value_or(AppLocale::system()); }

void LocaleController::applyFormattingDefault(const std::optional<AppLocale>& chosen) {
  const AppLocale shown = chosen.value_or(AppLocale::system());
  m_formattingLocale = shown.languageCode();
  if (!shown.scriptCode().isEmpty()) m_formattingLocale += u'_' + shown.scriptCode();
  // Built from language and script alone, as m_formattingLocale is, so a system region does not
  // reach the default. It must be set before the loop below, because a window that unsets its
  // locale falls back to this default.
  QLocale::setDefault(AppLocale(shown.languageCode(), shown.scriptCode()).toQLocale());
  // A widget takes its locale when it is made: the windows that stand, and
  // with them every widget that has none of its own (a calendar's month and
  // day names), follow a language chosen later.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // WA_SetLocale marks a window that was given a locale of its own; it is passed over and keeps
    // it.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (!window->testAttribute(Qt::WA_SetLocale)) window->unsetLocale();
  }
  // Built-in right-to-left languages are marked in the table; a pack language
  // takes the direction its script has.
  bool rtl = QLocale(shown.languageCode()).textDirection() == Qt::RightToLeft;
  for (const HalvixLanguage& row : languages())
    if (row.locale.languageCode() == shown.languageCode()) rtl = row.rtl;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
}

QCoro::Task<> LocaleController::load() {
  std::optional<AppLocale> locale;
  // A missing or empty preference, or a tag localeForTag() cannot place, leaves the locale unset,
  // which means following the system.
  const auto stored = Preferences::instance().getString(kAppLocalePref);
  if (stored && !stored->isEmpty()) locale = localeForTag(*stored);
  // Formats first: what the change's listeners write reads the new language.
  applyFormattingDefault(locale);
  m_notifier.setValue(locale);
  co_return;
}

QCoro::Task<> LocaleController::setLocale(std::optional<AppLocale> locale) {
  // Formats first: what the change's listeners write reads the new language.
  applyFormattingDefault(locale);
  m_notifier.setValue(locale);
  // Following the system is stored as the absence of the key, the state load() reads back as no
  // choice.
  if (locale)
    Preferences::instance().setString(kAppLocalePref, tagForLocale(*locale));
  else
    Preferences::instance().remove(kAppLocalePref);
  // Started as a task of its own once the choice is applied and stored, so setLocale() does not
  // wait for the backend's answer.
  fireAndForget(syncToBackend(locale), QStringLiteral("locale.sync"));
  co_return;
}

QCoro::Task<> LocaleController::setLanguageTag(QString tag) { co_await setLocale(localeForTag(tag)); }

QCoro::Task<> LocaleController::syncToBackend(std::optional<AppLocale> locale) {
  // Both functions are empty until setBackendPort() fills them, and calling an empty std::function
  // throws. Following the system sends nothing.
  if (!locale || !m_backend.hasSession || !m_backend.putLanguage) co_return;
  try {
    if (!m_backend.hasSession()) co_return;
    co_await m_backend.putLanguage(tagForLocale(*locale));
  } catch (...) {
    // The choice stays stored locally; the next change sends again.
  }
}

// Order matters where a language has two rows: forLocale() falls back to the first, so "en"
// without a region gives "en-GB" because that row stands before "en-US".
const std::vector<CallLanguages::Language>& CallLanguages::languages() {
  static const std::vector<Language> table = {
      {"en-GB", "English (UK)", "English (UK)"}, {"fa-IR", "Persian", "فارسی"},
      {"fr-FR", "French", "Français"},           {"ar-SA", "Arabic", "العربية"},
      {"bn-BD", "Bengali", "বাংলা"},             {"zh-CN", "Chinese (Mandarin)", "中文"},
      {"nl-NL", "Dutch", "Nederlands"},          {"en-US", "English (US)", "English (US)"},
      {"de-DE", "German", "Deutsch"},            {"gu-IN", "Gujarati", "ગુજરાતી"},
      {"hi-IN", "Hindi", "हिन्दी"},              {"it-IT", "Italian", "Italiano"},
      {"ja-JP", "Japanese", "日本語"},           {"ko-KR", "Korean", "한국어"},
      {"ku-TR", "Kurdish", "Kurdî"},             {"pl-PL", "Polish", "Polski"},
      {"pt-PT", "Portuguese", "Português"},      {"pa-IN", "Punjabi", "ਪੰਜਾਬੀ"},
      {"ro-RO", "Romanian", "Română"},           {"ru-RU", "Russian", "Русский"},
      {"es-ES", "Spanish", "Español"},           {"tr-TR", "Turkish", "Türkçe"},
      {"ur-PK", "Urdu", "اردو"},
  };
  return table;
}

// Tries language and region together, then the language alone. en with US finds "en-US"; de with
// AT has no row of its own and ends at "de-DE"; a language with no row gives no code.
std::optional<QString> CallLanguages::forLocale(const AppLocale& locale) {
  const QString language = locale.languageCode().trimmed().toLower();
  if (language.isEmpty()) return std::nullopt;
  const QString region = locale.countryCode().trimmed().toUpper();
  if (!region.isEmpty()) {
    const QString wanted = language + u'-' + region;
    for (const Language& row : languages())
      if (row.code.compare(wanted, Qt::CaseInsensitive) == 0) return row.code;
  }
  for (const Language& row : languages())
    if (row.code.section(u'-', 0, 0).toLower() == language) return row.code;
  return std::nullopt;
}

std::optional<QString> CallLanguages::current() {
  // A failure on the way to the locale is reported and then looks to the caller like a language
  // without a code.
  try {
    return forLocale(LocaleController::instance().effectiveLocale());
  } catch (...) {
    AppErrors::reportCaught(QStringLiteral("locale.call_language"));
    return std::nullopt;
  }
}
