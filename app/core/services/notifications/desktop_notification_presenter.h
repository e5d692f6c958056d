#pragma once

// Shows desktop notifications through the desktop's notification service
// (freedesktop notifications over D-Bus): the device hub's, and those that
// stand for a ringing call, which replace and close the one before. The body
// is escaped first: notification daemons read markup in it. Without the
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
  // Shows one in place of the notification `replacesId` (0: beside the
  // others). The id the service gave it; none when nothing was shown.
  // Never throws.
  QCoro::Task<std::optional<uint>> showReplacing(QString title, QString body, uint replacesId = 0);
  // Takes the notification `id` off the screen; never throws.
  QCoro::Task<> close(uint id);
  static bool shouldRender(const std::optional<QStringList>& platforms);
  // &, < and > as entities.
  static QString escapeBody(const QString& body);

  bool isSetUp() const { return m_setUp; }

private:
  DesktopNotificationPresenter() = default;
  QCoro::Task<bool> setUp();
  QCoro::Task<std::optional<uint>> notify(QString title, QString body, uint replacesId);
  bool m_setUp = false;
};
