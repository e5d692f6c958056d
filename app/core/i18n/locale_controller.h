#pragma once

// The user interface language: the chosen locale (or following the system),
// its preference "app_locale", the backend's copy of the choice, the
// formatting default and the layout direction.

#include "core/i18n/app_locale.h"
#include "core/runtime/value_notifier.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct HalvixLanguage {
  QString tag;
  AppLocale locale;
  QString englishName;
  QString nativeName;
  bool rtl = false;
};

class LocaleController : public QObject {
  Q_OBJECT
public:
  // The backend side of the choice. The defaults report no session and send
  // nothing; start-up wires them to the session store and the REST client.
  struct BackendPort {
    std::function<bool()> hasSession;
    // PUT "/Account/language" with {"language": tag}.
    std::function<QCoro::Task<>(QString tag)> putLanguage;
  };

  explicit LocaleController(QObject* parent = nullptr);

  static LocaleController& instance();
  static void setInstance(std::unique_ptr<LocaleController> controller);

  // Empty: follow the system locale.
  ValueNotifier<std::optional<AppLocale>>& notifier() { return m_notifier; }
  std::optional<AppLocale> locale() const { return m_notifier.value(); }
  // The locale the interface shows: the chosen one, else the system's.
  AppLocale effectiveLocale() const;

  QCoro::Task<> load();
  QCoro::Task<> setLocale(std::optional<AppLocale> locale);
  QCoro::Task<> setLanguageTag(QString tag);

  void setBackendPort(BackendPort port) { m_backend = std::move(port); }

  static const std::vector<HalvixLanguage>& languages();
  // The language's name in the language in effect ("Französisch" while the
  // app speaks German); its English name where ICU has none.
  static QString nameInEffectiveLanguage(const HalvixLanguage& language);
  static QString tagForLocale(const AppLocale& locale);
  static std::optional<AppLocale> localeForTag(const QString& tag);
  static QList<AppLocale> supportedLocales();

  // The formatting default: "de", "zh_Hans" (no region).
  QString formattingLocale() const { return m_formattingLocale; }

Q_SIGNALS:
  void localeChanged();

private:
  void applyFormattingDefault(const std::optional<AppLocale>& chosen);
  QCoro::Task<> syncToBackend(std::optional<AppLocale> locale);

  ValueNotifier<std::optional<AppLocale>> m_notifier;
  BackendPort m_backend;
  QString m_formattingLocale;
};

// The language code that AI calls carry, from the interface locale.
class CallLanguages {
public:
  struct Language {
    QString code;
    QString englishName;
    QString nativeName;
  };
  static const std::vector<Language>& languages();
  static std::optional<QString> forLocale(const AppLocale& locale);
  static std::optional<QString> current();
};
