#pragma once

// Catalogues from language packs, and the delegate that decides between the
// built-in catalogues and a pack.

#include "core/i18n/app_locale.h"
#include "l10n/app_localizations.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

// A pack's texts: text key to text.
using LanguagePack = QHash<QString, QString>;

// What a pack member hands to the generic lookup.
struct Invocation {
  enum class Kind { getter, method, setter };

  static Invocation getter(const QString& name);
  static Invocation method(const QString& name, QVariantList positionalArguments);
  static Invocation setter(const QString& name, QVariant value);

  // The member name: the text between the first and the last double quote of
  // the symbol text, or the whole text when it holds fewer than two quotes.
  QString memberName() const;

  QString symbol;  // Symbol("devicesStatusOnline")
  Kind kind = Kind::getter;
  QVariantList positionalArguments;
};

class NoSuchMethodError : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

// Answers every key of AppLocalizations from a pack by the key's name.
// Pack texts come from outside: callers show them as plain text.
class PackAppLocalizations final : public AppLocalizations {
public:
  PackAppLocalizations(QString localeName, std::shared_ptr<const LanguagePack> pack);

  const LanguagePack& pack() const { return *m_pack; }

  // Getter: the pack's text or the key. Method: the key when the pack has no
  // text, else the text filled by interpolate(). Throws NoSuchMethodError for
  // any other kind of access.
  QString noSuchMethod(const Invocation& invocation) const;

  // Fills "{name}" placeholders left to right with the arguments in order;
  // ICU messages (", plural,", ", select,", ", gender,") come back unfilled.
  static QString interpolate(const QString& text, const QVariantList& arguments);

protected:
  QString getterText(int id) const override;
  QString methodText(int id, const QVariantList& args) const override;

private:
  std::shared_ptr<const LanguagePack> m_pack;
};

class PackAwareAppLocalizationsDelegate {
public:
  static bool isSupported(const AppLocale& locale);
  // The built-in catalogue for a built-in language (never a pack); otherwise
  // the locale's pack, or English when none loads.
  static QCoro::Task<std::unique_ptr<AppLocalizations>> load(AppLocale locale);
  static bool shouldReload() { return false; }
};

// Locales of the available packs whose language has no built-in catalogue.
QList<AppLocale> packOnlyLocales();
