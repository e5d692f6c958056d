#pragma once

// The catalogue that screens read: the one the pack-aware delegate loaded for
// the shown locale. It follows LocaleController and the pack revision, and
// tells screens through changed() so they re-apply their texts in place.

#include "core/i18n/app_locale.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AppLocalizationScope : public QObject {
  Q_OBJECT
  friend class AppRoot;
public:
  explicit AppLocalizationScope(QObject* parent = nullptr);
  ~AppLocalizationScope() override;

  static AppLocalizationScope& instance();

  // The current catalogue; `context` is the asking widget (one scope serves
  // the whole window).
  const AppLocalizations& current(const QObject* context = nullptr);
  AppLocale locale() const { return m_locale; }

  // Resolves the shown locale against the supported ones and loads its
  // catalogue; a pack language shows English until its pack is read.
  void reload();

  // The supported locale that `wanted` resolves to: the same language among
  // the built-in and pack-only locales, else English.
  static AppLocale resolve(const AppLocale& wanted);

Q_SIGNALS:
  void changed();

private:
  // Follows the controller and the packs in effect (tests may replace them).
  void attach();
  // `announce`: say changed() at once when the catalogue changed.
  void load(bool announce);

  std::unique_ptr<AppLocalizations> m_current;
  AppLocale m_locale;
  quint64 m_generation = 0;
  // The instances followed; tests may replace them.
  QPointer<QObject> m_controller;
  QPointer<QObject> m_packs;
};

// A built-in catalogue for the interface locale, for code without a screen;
// never a pack catalogue, never fails (English at worst).
std::unique_ptr<AppLocalizations> appL10n();
