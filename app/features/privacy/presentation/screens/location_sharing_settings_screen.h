#pragma once

// Who may see this account's location: the master switch with the
// precision, the people with access and their time left, granting one more
// person and revoking with a confirmation. Switching on while nobody has
// access opens the grant sheet at once; a cancelled sheet leaves it off.

#include "core/services/location/location_share_api.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class LocationSharingController;
class QueuedRebuild;
class QVBoxLayout;

class LocationSharingSettingsScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "LocationSharingSettingsScreen";
  explicit LocationSharingSettingsScreen(QWidget* parent = nullptr);
  // Pushes the page above `from` and completes when it closes.
  static QCoro::Task<> open(QWidget* from);

  LocationSharingController* controller() const { return m_controller; }

private:
  void render();
  QWidget* buildMasterCard();
  QCoro::Task<> switched(bool on);
  QCoro::Task<> askRevoke(LocationShareConsumer consumer);
  // True when a grant was made.
  QCoro::Task<bool> openGrantSheet();
  QCoro::Task<> addPerson();
  QCoro::Task<bool> confirm(QString title, QString body);

  LocationSharingController* m_controller;
  QueuedRebuild* m_rebuild = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QPointer<QWidget> m_view;
};
