/*
 * Answers text and locale requests from the source the shell set, or in English when that callback
 * is empty; numbers and digits are formatted for the current catalogue's locale name.
 */
#include "core/design_system/halvix_texts.h"

#include "core/i18n/app_locale.h"
#include "core/i18n/message_format.h"
#include "core/runtime/service_owner.h"

HalvixTexts::HalvixTexts() = default;

HalvixTexts& HalvixTexts::instance() { return AppRoot::current().get<HalvixTexts>(); }

const AppLocalizations& HalvixTexts::current() {
  HalvixTexts& self = instance();
  if (self.m_source.texts) return self.m_source.texts();
  // Built on first use and then kept, so setting and clearing a source doesn't build the English
  // catalogue again.
  if (!self.m_english) self.m_english = lookupAppLocalizations(AppLocale(QStringLiteral("en")));
  return *self.m_english;
}

QLocale HalvixTexts::locale() {
  HalvixTexts& self = instance();
  return self.m_source.locale ? self.m_source.locale() : QLocale(QLocale::English);
}

QString HalvixTexts::number(qint64 value) { return MessageFormat::formatInteger(current().localeName(), value); }

QString HalvixTexts::digits(const QString& text) { return MessageFormat::localDigits(current().localeName(), text); }

void HalvixTexts::setSource(Source source) {
  m_source = std::move(source);
  Q_EMIT changed();
}
