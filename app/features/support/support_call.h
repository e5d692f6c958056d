#pragma once

// The member's call with support: the call manager calls the assistant's
// call target, which it opens as the realtime voice conversation with the
// assistant, and the call history gets an outgoing entry. The launcher is
// the page of "/dashboard/support-call": it starts the call and leaves,
// so the member stays where they were.

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class CallManager;

namespace support {

inline constexpr const char* callTarget = "halvix-ai";
inline constexpr const char* callLabel = "Halvix Support";

class SupportCall {
public:
  // The account's call manager unless given.
  static QCoro::Task<> start();
  static QCoro::Task<> start(CallManager& manager);

private:
  // The call-history entry; a failure never touches the call.
  static QCoro::Task<> logOutgoing();
};

class SupportCallLauncher final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit SupportCallLauncher(QWidget* parent = nullptr);
  // True once the call was asked for and the page has tried to leave.
  bool isDone() const { return m_done; }

signals:
  void done();

protected:
  void showEvent(QShowEvent* event) override;

private:
  QCoro::Task<> run();
  bool m_started = false;
  bool m_done = false;
};

}  // namespace support
