#pragma once

// A locale as the text runtime compares it: language, optional script and
// region, always in canonical form (deprecated language and region subtags are
// replaced by their current ones on construction, so "iw" reads as "he").
// QLocale cannot stand for languages Qt does not know, which language packs
// may bring, hence this small value type.

#include <QLocale>
#include <QString>
#include <QStringView>

struct AppLocale {
  AppLocale() = default;
  explicit AppLocale(const QString& languageCode, const QString& scriptCode = {}, const QString& countryCode = {});

  static AppLocale fromQLocale(const QLocale& locale);
  // "zh-Hans-CN", "pt_BR", "fa": language, then an optional four-letter
  // script, then an optional region.
  static AppLocale fromTag(QStringView tag);
  // The platform's locale.
  static AppLocale system();

  QString languageCode() const { return m_language; }
  QString scriptCode() const { return m_script; }
  QString countryCode() const { return m_country; }
  bool isEmpty() const { return m_language.isEmpty(); }

  // Codes joined by `separator`: "zh_Hans_CN".
  QString toString(QChar separator = u'_') const;
  QLocale toQLocale() const;

  friend bool operator==(const AppLocale&, const AppLocale&) = default;

private:
  QString m_language;
  QString m_script;
  QString m_country;
};

// The preferred values of the IANA subtag registry for deprecated subtags;
// the text unchanged when it is not deprecated.
QString canonicalLanguageCode(const QString& code);
QString canonicalCountryCode(const QString& code);

// The formatting library's canonical locale name: "pt-br" gives "pt_BR";
// texts of four characters or fewer, and texts whose first separator is not
// after the second or third character, stay as they are.
QString canonicalizedLocale(const QString& name);
