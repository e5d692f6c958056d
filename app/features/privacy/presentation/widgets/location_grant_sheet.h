#pragma once

// The content of "Share with a user": a connection picked from the chips or
// a typed user id (the pick wins), the precision and when the grant ends.
// "Grant access" closes the sheet with the choice, or keeps it open and says
// so while nobody is named.

#include "core/services/location/location_share_api.h"
#include "core/shared/widgets/connected_user_picker.h"

#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class HalvixChip;
class HalvixTextField;

struct LocationGrantChoice {
  QString targetId;
  LocationSharingPrecision precision = LocationSharingPrecision::exact;
  std::optional<int> hours;

  QVariant toVariant() const;
  static std::optional<LocationGrantChoice> fromVariant(const QVariant& value);
};

class LocationGrantSheet final : public QWidget {
  Q_OBJECT
public:
  // The expiry choices in their order: 1, 8, 24 and 168 hours, then none.
  static const QList<std::optional<int>>& expiryOptions();

  LocationGrantSheet(ConnectedUserPicker::Source connections, std::function<void(const QVariant&)> close,
                     QWidget* parent = nullptr);

  ConnectedUserPicker* picker() const { return m_picker; }
  HalvixTextField* idField() const { return m_idField; }
  void submit();

private:
  void renderPrecision();

  std::function<void(const QVariant&)> m_close;
  ConnectedUserPicker* m_picker = nullptr;
  HalvixTextField* m_idField = nullptr;
  HalvixChip* m_exact = nullptr;
  HalvixChip* m_approx = nullptr;
  PickedTarget m_picked;
  LocationSharingPrecision m_precision = LocationSharingPrecision::exact;
  std::optional<int> m_hours;
};
