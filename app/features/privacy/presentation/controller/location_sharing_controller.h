#pragma once

// The state of the location-sharing page: the grants on show, loading and
// busy, and the operations of its controls. Every change also goes into the
// location service's sharing state so other pages follow it. Each load has
// a number; an answer to an older load than the newest is dropped.

#include "core/services/location/location_share_api.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;
struct PickedTarget;

class LocationSharingController : public QObject {
  Q_OBJECT
public:
  enum class Failure { load, update, precision, revoke, grant };

  explicit LocationSharingController(QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  bool busy() const { return m_busy; }
  const LocationSharingState& state() const { return m_state; }
  bool hasActiveConsumer() const { return !m_state.activeConsumers().isEmpty(); }

  QCoro::Task<> load();
  // Revokes every known grant (the page has asked first), then reloads.
  QCoro::Task<> turnOff();
  QCoro::Task<> changePrecision(LocationSharingPrecision precision);
  QCoro::Task<> revoke(QString consumerId);
  QCoro::Task<> grant(QString targetId, LocationSharingPrecision precision, std::optional<int> hours);

  // The picked user's id, else the typed text trimmed.
  static QString grantTargetId(const PickedTarget& picked, const QString& typed);
  // The name a row shows: the display name, else the consumer id.
  static QString nameOf(const LocationShareConsumer& consumer);
  // "Exact location" / "Approximate location", and " · Expires in …" while it has an end.
  static QString rowSubtitle(const AppLocalizations& t, const LocationShareConsumer& consumer);

Q_SIGNALS:
  void changed();
  void failed(LocationSharingController::Failure failure);

private:
  void show(const LocationSharingState& state);
  void setBusy(bool busy);

  bool m_loading = true;
  bool m_busy = false;
  quint64 m_generation = 0;
  LocationSharingState m_state;
};
