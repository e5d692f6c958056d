#pragma once

// The state of the AI fallback order page: the provider chain the backend
// tries top to bottom, the hosts, shared AIs and configuration it is built
// from, the managed safety net after the last hop, and what may still be
// added. Owned by its page.

#include "core/services/ai_platform/ai_host_models.h"
#include "core/services/ai_platform/ai_provider_models.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;

struct AiFallbackCandidate {
  enum class Kind { host, shared, managed };
  Kind kind = Kind::host;
  QString title;
  QString subtitle;
  AiChainHop hop;
};

class AiFallbackOrderController final : public QObject {
  Q_OBJECT
public:
  enum class SaveOutcome { saved, refused, failed };

  explicit AiFallbackOrderController(QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  bool saving() const { return m_saving; }
  std::optional<QString> errorText() const { return m_error; }
  const QList<AiChainHop>& hops() const { return m_hops; }
  bool alwaysFallBack() const { return m_alwaysFallBack; }
  const QList<AiHost>& hosts() const { return m_hosts; }
  const QList<SharedProvider>& shared() const { return m_shared; }

  // Chain, configuration, hosts and shared AIs at once; any failure fails the page.
  QCoro::Task<> load();
  void setAlwaysFallBack(bool on);
  void add(const AiChainHop& hop);
  void remove(int index);
  // `newIndex` counts positions after the hop is taken out.
  void move(int oldIndex, int newIndex);
  QCoro::Task<SaveOutcome> save();

  QString title(const AiChainHop& hop) const;
  QString subtitle(const AiChainHop& hop) const;
  static QString iconFor(const QString& provider);
  static QString identity(const AiChainHop& hop);
  // What the add sheet offers now, in its order.
  QList<AiFallbackCandidate> candidates() const;

Q_SIGNALS:
  void changed();

private:
  const AppLocalizations& texts() const;
  bool hasManagedHop() const;

  bool m_loading = true;
  bool m_saving = false;
  std::optional<QString> m_error;
  QList<AiChainHop> m_hops;
  bool m_alwaysFallBack = true;
  QList<AiHost> m_hosts;
  QList<SharedProvider> m_shared;
};
