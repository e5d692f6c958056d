#include "core/i18n/app_localization_scope.h"

#include "core/i18n/language_pack_service.h"
#include "core/i18n/locale_controller.h"
#include "core/i18n/pack_aware_localizations_delegate.h"
#include "core/runtime/async.h"
#include "core/runtime/service_owner.h"

#include <QPointer>

// Attached from the start, so a language chosen before any screen read a
// text is heard as well.
AppLocalizationScope::AppLocalizationScope(QObject* parent) : QObject(parent) { attach(); }

AppLocalizationScope::~AppLocalizationScope() = default;

// The catalogue's own accessor lives with the scope that owns the shown catalogue.
const AppLocalizations& AppLocalizations::of(const QObject* context) { return AppLocalizationScope::instance().current(context); }

AppLocalizationScope& AppLocalizationScope::instance() { return AppRoot::current().get<AppLocalizationScope>(); }

const AppLocalizations& AppLocalizationScope::current(const QObject*) {
  if (!m_current || m_controller != &LocaleController::instance()) {
    // The first read changes nothing shown, and the screen asking is in the
    // middle of building itself: telling it from inside its own question
    // would have it build again within its first build. A controller put in
    // place of the one followed (tests do) is a change of language, heard.
    const bool replaced = m_controller != &LocaleController::instance();
    attach();
    load(replaced);
  }
  return *m_current;
}

AppLocale AppLocalizationScope::resolve(const AppLocale& wanted) {
  QList<AppLocale> supported = LocaleController::supportedLocales();
  supported << packOnlyLocales();
  for (const AppLocale& l : supported)
    if (l.languageCode() == wanted.languageCode() && (l.scriptCode().isEmpty() || l.scriptCode() == wanted.scriptCode()))
      return wanted;
  for (const AppLocale& l : supported)
    if (l.languageCode() == wanted.languageCode()) return l;
  return AppLocale(QStringLiteral("en"));
}

void AppLocalizationScope::reload() {
  attach();
  load(true);
}

void AppLocalizationScope::attach() {
  if (m_controller != &LocaleController::instance()) {
    m_controller = &LocaleController::instance();
    connect(&LocaleController::instance(), &LocaleController::localeChanged, this, &AppLocalizationScope::reload);
  }
  if (m_packs != &LanguagePackService::instance().revision()) {
    m_packs = &LanguagePackService::instance().revision();
    connect(&LanguagePackService::instance().revision(), &ChangeNotifier::changed, this, &AppLocalizationScope::reload);
  }
}

void AppLocalizationScope::load(bool announce) {
  const AppLocale shown = resolve(LocaleController::instance().effectiveLocale());
  // The delegate never reloads a locale it already serves.
  if (m_current && shown == m_locale) return;
  m_locale = shown;
  const quint64 generation = ++m_generation;
  if (AppLocalizationsDelegate::isSupported(shown)) {
    m_current = lookupAppLocalizations(shown);
    if (announce) Q_EMIT changed();
    return;
  }
  if (!m_current) m_current = std::make_unique<AppLocalizationsEn>();
  QPointer<AppLocalizationScope> self(this);
  auto fetch = [](QPointer<AppLocalizationScope> self, AppLocale locale, quint64 generation) -> QCoro::Task<> {
    auto catalogue = co_await PackAwareAppLocalizationsDelegate::load(locale);
    if (!self || self->m_generation != generation) co_return;
    self->m_current = std::move(catalogue);
    Q_EMIT self->changed();
  };
  fireAndForget(fetch(self, shown, generation), QStringLiteral("l10n.loadPack"));
}

std::unique_ptr<AppLocalizations> appL10n() {
  const AppLocale locale = LocaleController::instance().effectiveLocale();
  try {
    return lookupAppLocalizations(locale);
  } catch (const UnsupportedLocaleError&) {
    // No texts for this region of the language: its plain language is tried next.
  }
  try {
    return lookupAppLocalizations(AppLocale(locale.languageCode()));
  } catch (const UnsupportedLocaleError&) {
    // No texts for the language at all: English, the catalogue's own, is shown.
  }
  return std::make_unique<AppLocalizationsEn>();
}
