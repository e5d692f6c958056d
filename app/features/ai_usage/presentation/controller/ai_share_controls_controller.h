#pragma once

// State and actions of the AI sharing controls page: the user's grants, the
// AIs others share with the user, and this computer's models to share.
// Every change is written first; the page then shows what the store holds.
// A failed write says so and leaves the stored list on show.

#include "core/services/ai_platform/ai_provider_models.h"
#include "features/ai_usage/data/ai_share_store.h"
#include "features/ai_usage/domain/ai_share_grant.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class AppLocalizations;

// One model of this computer that can be shared. Not the AI host's
// `InventoryModel`: two classes of one name in one program share their inline
// code.
struct ShareableModel {
  QString engine;
  QString name;
  QString displayName;
  QString engineLabel;
  QString key() const { return engine + QStringLiteral("::") + name; }
};

struct AiShareControlsPorts {
  std::function<QCoro::Task<QList<SharedProvider>>()> incoming;
  // This computer's models; the model inventory comes with its own
  // subsystem, and until then the list is empty.
  std::function<QCoro::Task<QList<ShareableModel>>()> models;
  std::function<QCoro::Task<bool>(QString shareId)> useShared;
  std::function<QCoro::Task<QString>(QStringList emails)> share;

  static AiShareControlsPorts backend();
};

class AiShareControlsController : public QObject {
  Q_OBJECT
public:
  enum class Notice { sharedWith, updated, revoked, saveFailed, revokeFailed, nowUsing, couldNotSwitch };

  AiShareControlsController(AiShareStore store, AiShareControlsPorts ports, QObject* parent = nullptr);

  bool isLoading() const { return m_loading; }
  bool loadFailed() const { return m_loadFailed; }
  const AiSharePolicy& policy() const { return m_policy; }
  const QList<SharedProvider>& incoming() const { return m_incoming; }
  const QList<ShareableModel>& models() const { return m_models; }

  QCoro::Task<> load();
  // Stores a grant the editor answered; a new one with an address is also
  // announced to the backend once.
  QCoro::Task<> saveGrant(AiShareGrant grant, bool isNew);
  void togglePause(const AiShareGrant& grant);
  // Only after the user confirmed.
  void revoke(const AiShareGrant& grant);
  QCoro::Task<> useIncoming(SharedProvider share);

  static QString granteeName(const AiShareGrant& grant);
  static QString incomingName(const SharedProvider& share);
  static QString fmt(qint64 tokens);
  // Numbers, names and dates keep their own direction inside a sentence of
  // the other direction (first-strong isolate).
  static QString isolated(const QString& text);
  static QString limitSummary(const AiShareGrant& grant, const AppLocalizations& t);
  static QString modelsLine(const AiShareGrant& grant, const AppLocalizations& t);

Q_SIGNALS:
  void changed();
  // `name` fills the notice's text.
  void notice(AiShareControlsController::Notice kind, const QString& name);

private:
  bool store(const std::function<AiSharePolicy()>& change);

  AiShareStore m_store;
  AiShareControlsPorts m_ports;
  bool m_loading = true;
  bool m_loadFailed = false;
  AiSharePolicy m_policy;
  QList<SharedProvider> m_incoming;
  QList<ShareableModel> m_models;
};
