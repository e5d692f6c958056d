#pragma once

// The text catalogue's interface. Every text key is a typed key object in the
// header of its area (l10n/keys/<area>.h, generated from app/l10n/keys.json),
// and a catalogue answers it:
//
//   t.text(tx::appLockTitle)                  a getter
//   t.text(tx::settingsDeviceCount, count)    a method, its arguments typed
//
// A file includes the areas it shows, so adding a key recompiles only the
// files of its area and the tables behind this header.

#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantList>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <type_traits>

class AppLocalizations;
class QObject;
struct AppLocale;

namespace tx {

// One area of the catalogue: its keys are numbered from 0 within it, and
// `ids` gives each its place in the catalogue's tables. Defined with the
// tables, so a key added to one area changes no other area's header.
struct Area {
  const quint16* ids;
  int count;
};

// A text key. Args are the parameter types of its method (none for a getter);
// a default-made key is no key, for tables with gaps.
template <typename... Args>
struct Key {
  const Area* area = nullptr;
  int index = 0;

  constexpr Key() = default;
  constexpr Key(std::nullptr_t) {}
  constexpr Key(const Area* inArea, int inIndex) : area(inArea), index(inIndex) {}

  constexpr explicit operator bool() const { return area != nullptr; }
  friend constexpr bool operator==(const Key&, const Key&) = default;

  // key(t, args…) is t.text(key, args…): a key serves where a function of the
  // catalogue is asked for.
  QString operator()(const AppLocalizations& t, std::type_identity_t<Args>... args) const;
};

}  // namespace tx

// What every catalogue shares: its locale name and how a key is answered.
// Language classes answer from their tables (falling back to English, then to
// the key name); the pack class answers every key by its key name.
class AppLocalizations {
public:
  virtual ~AppLocalizations();
  AppLocalizations(const AppLocalizations&) = delete;
  AppLocalizations& operator=(const AppLocalizations&) = delete;

  // The catalogue of the localisation scope that `context` lives under.
  static const AppLocalizations& of(const QObject* context);

  const QString& localeName() const { return m_localeName; }

  QString text(tx::Key<> key) const;
  // The arguments take the key's own types: not deduced, so a count passed as
  // an int or a name as a literal converts as a plain call would.
  template <typename... Args>
    requires(sizeof...(Args) > 0)
  QString text(tx::Key<Args...> key, std::type_identity_t<Args>... args) const {
    const QVariant values[] = {QVariant(args)...};
    return filled(key.area, key.index, values, sizeof...(Args));
  }

  // Keys by a number of their own across all areas, for lookup by name.
  static int keyCount();
  static QString keyName(int id);
  static int keyId(QStringView name);  // -1 when unknown
  static bool isMethod(int id);
  static int argumentCount(int id);

protected:
  explicit AppLocalizations(QString localeName);

  // This language's own entry for a key (UTF-8), or null to fall through.
  virtual const char* entry(int id) const;
  // A getter's text and a method's finished text.
  virtual QString getterText(int id) const;
  virtual QString methodText(int id, const QVariantList& args) const;
  // Arguments that every caller passes with one value; the pack forwarders send that value.
  static void applyFixedArguments(int id, QVariantList& args);

private:
  // Out of line, so a call site builds its arguments and makes one call.
  QString filled(const tx::Area* area, int index, const QVariant* args, std::size_t count) const;

  QString m_localeName;
};

template <typename... Args>
QString tx::Key<Args...>::operator()(const AppLocalizations& t, std::type_identity_t<Args>... args) const {
  return t.text(*this, args...);
}

class AppLocalizationsEn : public AppLocalizations {
public:
  AppLocalizationsEn();

protected:
  const char* entry(int id) const override;
};

class AppLocalizationsDe : public AppLocalizations {
public:
  AppLocalizationsDe();

protected:
  const char* entry(int id) const override;
};

class AppLocalizationsEs : public AppLocalizations {
public:
  AppLocalizationsEs();

protected:
  const char* entry(int id) const override;
};

class AppLocalizationsFr : public AppLocalizations {
public:
  AppLocalizationsFr();

protected:
  const char* entry(int id) const override;
};

class AppLocalizationsIt : public AppLocalizations {
public:
  AppLocalizationsIt();

protected:
  const char* entry(int id) const override;
};

class AppLocalizationsFa : public AppLocalizations {
public:
  AppLocalizationsFa();

protected:
  const char* entry(int id) const override;
};

class AppLocalizationsAr : public AppLocalizations {
public:
  AppLocalizationsAr();

protected:
  const char* entry(int id) const override;
};

class AppLocalizationsZh : public AppLocalizations {
public:
  AppLocalizationsZh();

protected:
  explicit AppLocalizationsZh(QString localeName);
  const char* entry(int id) const override;
};

// Simplified Chinese holds only what differs from Chinese.
class AppLocalizationsZhHans : public AppLocalizationsZh {
public:
  AppLocalizationsZhHans();

protected:
  const char* entry(int id) const override;
};

// English texts, for the fall-back of every other catalogue.
const char* appLocalizationsEnglishEntry(int id);

class UnsupportedLocaleError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// A new built-in catalogue for `locale`; throws UnsupportedLocaleError for
// a language without one.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale);

// The delegate of the built-in catalogues.
class AppLocalizationsDelegate {
public:
  static bool isSupported(const AppLocale& locale);
  static std::unique_ptr<AppLocalizations> load(const AppLocale& locale) { return lookupAppLocalizations(locale); }
  static bool shouldReload() { return false; }
};
