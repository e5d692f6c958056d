#pragma once

// The connections page's state: the connected people, the requests sent and
// received, a search for other users, the switch that lets others find the
// user, suggestions to connect the user's other saved accounts, the cameras'
// alert recipients and the camera sharing of a connected person.
//
// The lists come from the "connections:<user id>" cache first and then from
// the network under one 15 s limit; only the newest load applies. Actions
// run one at a time (busy) and report their outcome as a message.

#include "core/services/cameras/ai_config_storage.h"
#include "core/services/cameras/camera_item.h"
#include "core/services/connections/connections_api.h"
#include "core/runtime/clock.h"
#include "core/shared/services/auth/saved_account.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The camera-sharing dialog's state for one person: a tick per camera, in
// camera order, and the person's other shared devices, which a save keeps.
struct CameraShareDraft {
  ConnectionUser user;
  QList<QPair<QString, bool>> selection;
  QStringList keptIds;

  // The person's whole device list: the kept ids, then the ticked cameras, each once.
  QStringList deviceIds() const;
};

class ConnectionsController : public QObject {
  Q_OBJECT
public:
  static constexpr Millis loadLimit{15000};

  explicit ConnectionsController(QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  bool allowSearch() const { return m_allowSearch; }
  bool savingAllowSearch() const { return m_savingAllowSearch; }
  bool busy() const { return m_busy; }
  bool searching() const { return m_searching; }
  bool searched() const { return m_searched; }
  const std::optional<QString>& userId() const { return m_userId; }
  const QList<ConnectionListItem>& connected() const { return m_connected; }
  const QList<ConnectionListItem>& outgoing() const { return m_outgoing; }
  const QList<ConnectionListItem>& incoming() const { return m_incoming; }
  const QList<ConnectionSearchResult>& results() const { return m_results; }
  const QList<SavedAccount>& otherAccounts() const { return m_otherAccounts; }
  const AIConfigStorage::UsersByCamera& notificationUsers() const { return m_notificationUsers; }
  const QList<CameraItem>& cameras() const { return m_cameras; }
  bool aiLoading() const { return m_aiLoading; }
  bool hasCachedConnections() const { return !m_connected.isEmpty() || !m_outgoing.isEmpty() || !m_incoming.isEmpty(); }
  QString query() const { return m_query; }
  bool canSearch() const { return !m_searching && !m_query.trimmed().isEmpty(); }

  // The search field's text; emptying it closes the results once some were found.
  void setQuery(const QString& query);

  QCoro::Task<> load();
  QCoro::Task<> doSearch();
  QCoro::Task<> toggleAllowSearch(bool value);
  QCoro::Task<> sendRequest(QString email);
  QCoro::Task<> acceptConnection(QString connectionId);
  QCoro::Task<> removeConnection(QString connectionId);
  QCoro::Task<> connectToOtherAccount(SavedAccount account);
  void dismissSuggestion(const SavedAccount& account);
  // The third tab was settled on.
  void requestsViewed();

  QCoro::Task<> loadAIConnections();
  // The dialog's state for `user`, or none (with a message) when there is no
  // camera to share or the person's current shares cannot be read.
  QCoro::Task<std::optional<CameraShareDraft>> prepareCameraShare(ConnectionUser user);
  QCoro::Task<> saveCameraShare(CameraShareDraft draft);

  // The cache entry's lists and switch; a value of the wrong kind gives an
  // empty list or none.
  static QList<ConnectionListItem> listFromCache(const QJsonValue& value);
  static std::optional<bool> boolFromCache(const QJsonValue& value);
  static QJsonObject toCache(const QList<ConnectionListItem>& connected, const QList<ConnectionListItem>& outgoing,
                             const QList<ConnectionListItem>& incoming, bool allowSearch);
  static QString cacheKey(const QString& userId) { return QStringLiteral("connections:") + userId; }

Q_SIGNALS:
  void changed();
  void message(const QString& text);

private:
  QCoro::Task<> runAction(std::function<QCoro::Task<>()> action, QString failText, QString successText);
  QCoro::Task<> refreshOtherAccountSuggestions();
  QCoro::Task<> restoreFromCache(QString userId, quint64 generation);

  bool m_loading = true;
  std::optional<QString> m_error;
  bool m_allowSearch = true;
  bool m_savingAllowSearch = false;
  bool m_busy = false;
  bool m_searching = false;
  bool m_searched = false;
  std::optional<QString> m_userId;
  QList<ConnectionListItem> m_connected, m_outgoing, m_incoming;
  QList<ConnectionSearchResult> m_results;
  QList<SavedAccount> m_otherAccounts;
  QSet<QString> m_dismissedEmails;
  AIConfigStorage::UsersByCamera m_notificationUsers;
  QList<CameraItem> m_cameras;
  bool m_aiLoading = false;
  QString m_query;
  quint64 m_generation = 0;
};
