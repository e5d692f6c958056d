#pragma once

// Language packs: downloaded catalogues for languages without a built-in one.
// Packs come from memory, then the cache folder, then the shipped assets; a
// manifest (shipped and on the pack store) lists each pack's SHA-1 and key
// count. Everything runs on the UI thread.

#include "core/i18n/app_locale.h"
#include "core/i18n/pack_aware_localizations_delegate.h"
#include "core/runtime/async.h"
#include "core/runtime/value_notifier.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

class LanguagePackService : public QObject {
  Q_OBJECT
public:
  explicit LanguagePackService(QObject* parent = nullptr);
  ~LanguagePackService() override;

  static LanguagePackService& instance();
  // Tests: replace the process instance (null makes a fresh one on next use).
  static void setInstance(std::unique_ptr<LanguagePackService> service);

  // Reads the shipped manifest and scans the cache; once per instance.
  QCoro::Task<> warmUp();
  // Brings the locale's pack up to date from the store. Concurrent calls for
  // one pack share a single download.
  QCoro::Task<> ensureLatest(AppLocale locale, std::function<void()> onUpdating = std::function<void()>());
  // The locale's pack from memory, cache or assets; null when there is none.
  QCoro::Task<std::shared_ptr<const LanguagePack>> loadPack(AppLocale locale);

  bool hasPackFor(const AppLocale& locale) const;
  const QStringList& availablePackKeys() const { return m_available; }
  // Raised at the end of warm-up and when a download adds a new pack.
  ValueNotifier<int>& revision() { return m_revision; }

  static QString packKeyForLocale(const AppLocale& locale);
  static AppLocale localeForPackKey(const QString& key);
  // Pack keys become file names and URL segments: only letters, digits and "_".
  static bool isValidPackKey(const QString& key);

  QStringList listCachedPackKeys() const;
  std::optional<QString> readCachedPack(const QString& key) const;
  // Atomic: readers see the old file or the new one, never a torn one.
  bool writeCachedPack(const QString& key, const QString& text) const;

  // Where things live; tests point these elsewhere.
  QString cacheDir() const;
  void setCacheDir(const QString& dir) { m_cacheDir = dir; }
  void setAssetDir(const QString& dir) { m_assetDir = dir; }
  void setStoreUrl(const QUrl& url) { m_storeUrl = url; }
  void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

  static std::optional<LanguagePack> parsePack(const QString& text);

private:
  QCoro::Task<> update(QString key, std::function<void()> onUpdating);
  std::optional<QString> currentHash(const QString& key) const;
  QUrl storeUrl() const;
  QNetworkAccessManager& http();
  void addAvailable(const QString& key);
  std::optional<QString> readAsset(const QString& name) const;

  QNetworkAccessManager* m_http = nullptr;
  QHash<QString, std::shared_ptr<const LanguagePack>> m_packs;
  QStringList m_available;
  std::optional<QJsonObject> m_manifestAsset;
  bool m_warmedUp = false;
  ValueNotifier<int> m_revision{0};
  QHash<QString, Completer<bool>> m_inFlight;
  QString m_cacheDir;
  QString m_assetDir = QStringLiteral(":/halvix/assets/l10n");
  QUrl m_storeUrl;
  std::chrono::milliseconds m_timeout{20000};
};
