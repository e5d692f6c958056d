#pragma once

// The member's own support access: requests that wait for the member's
// answer and agents who hold access now, each of which the member can
// refuse or end. Reads both lists when it starts and after every confirmed
// close; a repaint every 10 s keeps the live rows' time left current
// without asking the server.

#include "core/shared/widgets/support_access_prompts.h"
#include "features/support_consent/data/my_support_access_gateway.h"

#include "core/runtime/clock.h"
#include "core/runtime/latest_read.h"
#include "core/runtime/value_notifier.h"

#include <QList>
#include <QString>

#include <optional>

class MySupportAccessController : public ChangeNotifier {
  Q_OBJECT
public:
  static constexpr Millis repaintInterval{10000};

  explicit MySupportAccessController(SupportAccessPrompts prompts, QObject* parent = nullptr);
  ~MySupportAccessController() override;

  bool isLoading() const { return m_loading; }
  // One of the two reads of the last load failed: the lists may be incomplete.
  bool isUnreadable() const { return m_unreadable; }
  const std::optional<QString>& closingGrantId() const { return m_closing; }
  const QList<MySupportAccessRequest>& pending() const { return m_pending; }
  const QList<MySupportAccessSession>& live() const { return m_live; }
  bool showsSpinner() const { return m_loading && m_pending.isEmpty() && m_live.isEmpty(); }
  bool showsNoAccess() const { return !m_loading && !m_unreadable && m_pending.isEmpty() && m_live.isEmpty(); }

  // "1:30" for 90 s; negative counts as 0; the minutes are not padded.
  static QString minutesSeconds(qint64 seconds);
  // The whole seconds from now to the end of live access; none without an end.
  static std::optional<qint64> secondsUntil(const MySupportAccessSession& session);

  // Starts the first read and the repaint.
  void start();
  QCoro::Task<> load();
  // Refuses a pending request (deny) or ends live access.
  QCoro::Task<> close(QString grantId, bool deny);

Q_SIGNALS:
  // Every 10 s: the live rows' time left moved on.
  void repaint();

private:
  SupportAccessPrompts m_prompts;
  const MySupportAccessGateway& m_gateway = MySupportAccessGateway::instance();
  LatestRead m_reads;
  bool m_loading = true;
  bool m_unreadable = false;
  std::optional<QString> m_closing;
  QList<MySupportAccessRequest> m_pending;
  QList<MySupportAccessSession> m_live;
  ClockTimer m_repaint;
};
