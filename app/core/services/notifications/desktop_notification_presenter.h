#pragma once

// Shows the device hub's desktop notifications through the desktop's
// notification service (freedesktop notifications over D-Bus). The body is
// escaped first: notification daemons read markup in it. Without the
// service nothing is shown and nothing fails.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class DesktopNotificationPresenter {
  friend class AppRoot;
public:
  static constexpr const char* appName = "Halvix";

  static DesktopNotificationPresenter& instance();

  // Completes when shown or skipped; never throws.
  QCoro::Task<> show(QString title, QString body, std::optional<QStringList> platforms = std::nullopt);
  static bool shouldRender(const std::optional<QStringList>& platforms);
  // &, < and > as entities.
  static QString escapeBody(const QString& body);

  bool isSetUp() const { return m_setUp; }

private:
  DesktopNotificationPresenter() = default;
  QCoro::Task<bool> setUp();
  bool m_setUp = false;
};
