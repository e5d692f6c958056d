#pragma once

// "Your devices / local AI": the user's computers and hubs that serve their
// AI to the account, each with its state and when it was last seen.

#include "core/services/ai_platform/ai_platform_models.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppLocalizations;
class QVBoxLayout;

class AiNodesPresenceScreen final : public QWidget {
  Q_OBJECT
public:
  explicit AiNodesPresenceScreen(QWidget* parent = nullptr);
  bool loading() const { return m_loading; }
  const QList<AiNodePresence>& nodes() const { return m_nodes; }
  QCoro::Task<> load();
  // "just now", "5m ago", "3h ago", "2d ago"; each unit truncated.
  static QString ago(const AppLocalizations& t, const QDateTime& lastSeenUtc, const QDateTime& nowUtc);

private:
  void render();
  QWidget* nodeRow(const AiNodePresence& node);

  bool m_loading = true;
  QList<AiNodePresence> m_nodes;
  QVBoxLayout* m_column = nullptr;
};
