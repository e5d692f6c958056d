#pragma once

// The state of the new-group page: the name, the connections offered and
// the search over them, the people picked in the order they were picked
// (a search that hides one keeps them picked), and the create request.
// No widgets: the screen renders it.

#include "core/services/connections/connections_api.h"
#include "features/messages/data/group_message.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class CreateGroupController : public QObject {
  Q_OBJECT
public:
  explicit CreateGroupController(QObject* parent = nullptr);
  void setShowMessage(std::function<void(const QString&)> show) { m_show = std::move(show); }

  QCoro::Task<> load();
  QCoro::Task<> create();

  // First and last name, else "@" and the account name, else the e-mail, else the id.
  static QString label(const ConnectionUser& user);

  void setName(const QString& name) { m_name = name; }
  const QString& name() const { return m_name; }
  void setQuery(const QString& query);
  const QString& query() const { return m_query; }
  void setSelected(const QString& userId, bool selected);
  const QStringList& selected() const { return m_selected; }
  const QList<ConnectionListItem>& connections() const { return m_connections; }
  QList<ConnectionListItem> filtered() const;
  bool isLoading() const { return m_loading; }
  bool isCreating() const { return m_creating; }

Q_SIGNALS:
  void changed();
  void created(const GroupChat& group);

private:
  std::function<void(const QString&)> m_show;
  QString m_name;
  QString m_query;
  QStringList m_selected;
  QList<ConnectionListItem> m_connections;
  bool m_loading = true;
  bool m_creating = false;
};
