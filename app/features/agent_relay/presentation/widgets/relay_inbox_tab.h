#pragma once

// The Received tab: the inbox's relayed messages as conversations, one row
// per thread, newest first; a row opens its conversation.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AgentRelayController;
class QVBoxLayout;

class RelayInboxTab final : public QWidget {
  Q_OBJECT
public:
  RelayInboxTab(AgentRelayController* controller, std::optional<QString> focusedThread,
                std::optional<QString> focusedPerson, QWidget* parent = nullptr);

  void openThread(const QString& threadId, const QString& personId);
  const std::optional<QString>& openThreadId() const { return m_openThread; }
  int threadRowCount() const { return m_rowCount; }

private:
  void close();
  void rebuild();
  void dropBody();

  QPointer<AgentRelayController> m_controller;
  QVBoxLayout* m_host = nullptr;
  QPointer<QWidget> m_body;
  QVBoxLayout* m_list = nullptr;
  QHash<QString, QPointer<QWidget>> m_rowsById;
  std::optional<QString> m_openThread;
  QString m_openPerson;
  int m_rowCount = 0;
};
