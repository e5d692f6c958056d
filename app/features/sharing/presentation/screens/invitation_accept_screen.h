#pragma once

// "/dashboard/invite/<token>": what an invitation link offers, with Accept
// and Decline, or why it cannot be accepted.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class InvitationController;
class QScrollArea;

class InvitationAcceptScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  explicit InvitationAcceptScreen(QString token, bool loadNow = true, QWidget* parent = nullptr);
  InvitationController* controller() const { return m_controller; }
  void render();

private:
  QWidget* buildInvite();
  QWidget* buildFailure();
  QCoro::Task<> accept();
  QCoro::Task<> decline();

  InvitationController* m_controller = nullptr;
  QScrollArea* m_scroll = nullptr;
};
