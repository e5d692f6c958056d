#pragma once

// The state of the groups page: the reader's groups as the backend lists
// them, reloaded on every membership event of the direct-message hub, and
// the mention badges, raised by messages of others that name the reader or
// everyone in a listed group that is not the one on screen. No widgets.

#include "features/messages/data/group_message.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class GroupsListController : public QObject {
  Q_OBJECT
public:
  struct Ports {
    // The new-group page: the group it made, or nothing.
    std::function<QCoro::Task<std::optional<GroupChat>>()> createGroup;
  };

  explicit GroupsListController(QObject* parent = nullptr);
  ~GroupsListController() override;
  void setPorts(Ports ports) { m_ports = std::move(ports); }

  // The handlers, the hub, the badges, the reader and the first load.
  void start();
  void close();
  QCoro::Task<> load();
  QCoro::Task<> create();
  // Clears the badge and asks the screen to open the group.
  void open(const GroupChat& group);

  void onChanged();
  void onGroupMessage(const QJsonObject& payload);

  const QList<GroupChat>& groups() const { return m_groups; }
  bool isLoading() const { return m_loading; }
  const QString& myUserId() const { return m_me; }
  static int mentionCount(const QString& groupId);

Q_SIGNALS:
  void changed();
  void openRequested(const GroupChat& group);

private:
  QCoro::Task<> loadMe();

  QList<GroupChat> m_groups;
  bool m_loading = true;
  QString m_me;
  Ports m_ports;
  bool m_handlersOn = false;
  bool m_live = true;
};
