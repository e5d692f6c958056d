#pragma once

// Which cloud provider answers the user on the managed AI platform and how
// it is reached: managed through the service, or with the user's own key,
// named by a reference. Holds the offered models, mode, model and account of
// each built-in provider, loads the catalogue and the saved selection, and
// saves one provider's choice as the active selection. Owned by its page.

#include "core/services/ai_platform/ai_platform_models.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class AiPlatformConnectionController final : public QObject {
  Q_OBJECT
public:
  enum class SaveOutcome { needsAccount, needsModel, saved, failed };

  explicit AiPlatformConnectionController(QObject* parent = nullptr);

  static QString qualify(const QString& providerId, const QString& modelId);
  static QString display(const QString& id);

  const QList<AiProviderOption>& options() const { return m_options; }
  QStringList providerIds() const;
  QString displayName(const QString& id) const;
  QStringList modelsFor(const QString& id) const { return m_modelsByProvider.value(id); }
  QString selectedModel(const QString& id) const { return m_modelByProvider.value(id); }
  ConnectionMode modeFor(const QString& id) const { return m_modeByProvider.value(id, ConnectionMode::managed); }
  std::optional<QString> accountFor(const QString& id) const;
  bool hasAccount(const QString& id) const { return accountFor(id).has_value(); }
  bool needsAccount(const QString& id) const { return modeFor(id) == ConnectionMode::byo && !hasAccount(id); }
  bool canSave(const QString& id) const { return !selectedModel(id).isEmpty() && !needsAccount(id); }
  bool isActive(const QString& id) const { return m_activeProviderId == id; }
  std::optional<QString> activeProviderId() const { return m_activeProviderId; }

  void setModel(const QString& id, const QString& model);
  void setMode(const QString& id, ConnectionMode mode);
  // Stores the text, or forgets the reference for an empty one.
  void setAccount(const QString& id, const QString& text);

  AiPlatformSelection buildSelection(const QString& id) const;
  // Entries in the catalogue's order; unknown providers and empty lists are skipped.
  void applyCatalogModels(const QList<std::pair<QString, QStringList>>& models);
  void applySelection(const std::optional<AiPlatformSelection>& selection);

  // The catalogue, then the saved selection; a failure of either keeps what
  // was there. Runs once, from the page.
  QCoro::Task<> load();
  bool loading() const { return m_loading; }
  // One provider's choice as the active selection; nothing is sent unless it can be saved.
  QCoro::Task<SaveOutcome> save(QString id);
  std::optional<QString> savingId() const { return m_savingId; }

Q_SIGNALS:
  void changed();

private:
  bool isOption(const QString& id) const;

  QList<AiProviderOption> m_options;
  QHash<QString, QStringList> m_modelsByProvider;
  QHash<QString, ConnectionMode> m_modeByProvider;
  QHash<QString, QString> m_modelByProvider;
  QHash<QString, QString> m_accountByProvider;
  std::optional<QString> m_activeProviderId;
  bool m_loading = true;
  std::optional<QString> m_savingId;
};
