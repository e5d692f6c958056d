#pragma once

// An invitation link's page: the preview, then accept or decline. A token
// of another shape than a link can carry is never sent: the page says the
// invitation was not found.

#include "features/sharing/access/sharing_records.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class InvitationController : public QObject {
  Q_OBJECT
public:
  enum class Outcome { none, declined, acceptedCompany, accepted };

  explicit InvitationController(QString token, QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  bool busy() const { return m_busy; }
  const std::optional<InviteFailure>& failure() const { return m_failure; }
  const std::optional<QString>& failureDetail() const { return m_failureDetail; }
  const std::optional<Invitation>& invitation() const { return m_invitation; }

  QCoro::Task<> load();
  // What the page does next: leave after a decline, clear the way back to the
  // dashboard (a company) or to sharing after an accept; none on a failure.
  QCoro::Task<Outcome> accept();
  QCoro::Task<Outcome> decline();

signals:
  void changed();

private:
  QString m_token;
  bool m_loading = true;
  bool m_busy = false;
  std::optional<InviteFailure> m_failure;
  std::optional<QString> m_failureDetail;
  std::optional<Invitation> m_invitation;
};
