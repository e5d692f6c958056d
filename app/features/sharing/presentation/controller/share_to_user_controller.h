#pragma once

// Sending a shared payload to connected people: the people list, the search
// and selection, and the send itself. Each target gets its text, or its
// files one after another (each uploaded for that person and then announced
// on the direct-message hub, the caption on the first). Failed targets are
// counted: only a send that reached everyone deletes the copies and closes
// the page; the copies also go when the page goes.

#include "core/services/connections/connections_api.h"
#include "features/sharing/services/shared_intent_service.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

class ShareToUserController : public QObject {
  Q_OBJECT
public:
  explicit ShareToUserController(SharedPayload payload, QObject* parent = nullptr);
  ~ShareToUserController() override;

  const SharedPayload& payload() const { return m_payload; }
  const QList<ConnectionUser>& users() const { return m_users; }
  // The people whose name, handle or e-mail holds the query.
  QList<ConnectionUser> visibleUsers() const;
  const QSet<QString>& selected() const { return m_selected; }
  bool loading() const { return m_loading; }
  bool sending() const { return m_sending; }
  QString caption() const { return m_caption; }
  QString query() const { return m_query; }

  void setCaption(const QString& caption) { m_caption = caption; }
  void setQuery(const QString& query);
  void toggle(const QString& userId);

  QCoro::Task<> load();
  QCoro::Task<> send();

Q_SIGNALS:
  void changed();
  void message(const QString& text);
  // Every target was reached: the page closes and the chat with `userId` opens.
  void finished(const QString& userId);

private:
  QCoro::Task<bool> ensureDms();
  QCoro::Task<> sendTo(QString userId, QString caption);

  SharedPayload m_payload;
  QList<ConnectionUser> m_users;
  QSet<QString> m_selected;
  QString m_caption;
  QString m_query;
  bool m_loading = true;
  bool m_sending = false;
};
