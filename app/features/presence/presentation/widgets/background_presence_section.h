#pragma once

// The settings' section on background presence: one row for location in
// the background and one for push notifications, each with its state and
// what to do about it, and the amber banner while location is allowed only
// in use. It reads again when the application comes back to the front; of
// overlapping reads only the newest is shown.

#include "features/presence/domain/presence_status.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QueuedRebuild;
class QVBoxLayout;

class BackgroundPresenceSection final : public QWidget {
  Q_OBJECT
public:
  explicit BackgroundPresenceSection(QWidget* parent = nullptr);

  PresenceLocationStatus locationStatus() const { return m_location; }
  PresencePushStatus pushStatus() const { return m_push; }
  QCoro::Task<> refresh();

Q_SIGNALS:
  void refreshed();

private:
  void render();
  QCoro::Task<> requestPush();
  QCoro::Task<> requestLocation();
  QCoro::Task<> openAppSettings();

  PresenceLocationStatus m_location = PresenceLocationStatus::unknown;
  PresencePushStatus m_push = PresencePushStatus::unknown;
  quint64 m_generation = 0;
  QueuedRebuild* m_rebuild = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_view = nullptr;
};
