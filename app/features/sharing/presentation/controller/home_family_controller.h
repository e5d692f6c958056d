#pragma once

// The homes page's state: the user's homes, the cards that are open, each
// home's members once its card was first opened, and the member actions.
// A failed member action or reload keeps the list and shows its message.

#include "features/sharing/access/sharing_access_api.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class HomeFamilyController : public QObject {
  Q_OBJECT
public:
  explicit HomeFamilyController(QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  bool busy() const { return m_busy; }
  const std::optional<QString>& error() const { return m_error; }
  const QList<Home>& homes() const { return m_homes; }
  // None while the home's members have not been loaded.
  std::optional<QList<HomeMember>> membersOf(const QString& homeId) const;
  bool isOpen(const QString& homeId) const { return m_open.contains(homeId); }

  QCoro::Task<> load();
  // Refuses a blank name before any request; true when the home was made.
  QCoro::Task<bool> createHome(QString name);
  QCoro::Task<> toggleOpen(QString homeId);
  QCoro::Task<> reloadMembers(QString homeId);
  QCoro::Task<> changeRole(QString homeId, HomeMember member, QString role);
  QCoro::Task<> removeMember(QString homeId, HomeMember member);

signals:
  void changed();

private:
  QCoro::Task<> memberAction(QString homeId, std::function<QCoro::Task<>()> action, QString success, QString site);

  bool m_loading = true;
  bool m_busy = false;
  std::optional<QString> m_error;
  QList<Home> m_homes;
  QHash<QString, QList<HomeMember>> m_members;
  QSet<QString> m_open;
};
