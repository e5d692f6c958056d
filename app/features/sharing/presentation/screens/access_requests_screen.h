#pragma once

// "/dashboard/access-requests": requests for the user's devices and devices
// handed over to the user (Inbox), and what the user sent (Sent), with the
// sheet that asks an owner for access to a device.

#include <QWidget>

#include <qcoro/qcorotask.h>

class AccessRequestsController;
class QScrollArea;

class AccessRequestsScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();
  // `loadNow` false: the page shows what the controller is given (benches, shots).
  explicit AccessRequestsScreen(bool loadNow = true, QWidget* parent = nullptr);
  AccessRequestsController* controller() const { return m_controller; }
  void render();

  // The request-access sheet; true when a request was sent.
  static QCoro::Task<bool> openRequestSheet(QWidget* context);

private:
  QWidget* content();
  QWidget* inbox();
  QWidget* sent();
  QWidget* sectionTitle(const QString& text);
  void runAction(std::function<QCoro::Task<>()> action, const QString& success, const QString& site);
  QCoro::Task<> requestAccess();

  AccessRequestsController* m_controller = nullptr;
  QScrollArea* m_scroll = nullptr;
};
