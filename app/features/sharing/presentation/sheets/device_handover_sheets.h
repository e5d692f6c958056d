#pragma once

// Two sheets acting on one owned device for one other person: emergency
// control for a chosen time with a reason, and a proposal to hand the device
// over. A preset person hides the picker; otherwise the picker names them.
// Each closes with true once the backend took the request; a refusal keeps
// every choice for another try.

#include "core/design_system/widgets/halvix_feedback.h"
#include "core/shared/widgets/connected_user_picker.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class HalvixButton;
class HalvixChip;
class HalvixTextField;
class QLabel;
class QVBoxLayout;

// What the two sheets share: the device, the person the request is for and
// the head they open with (icon and title, the device's name, the warning,
// then the preset person's line or the picker).
class DeviceHandoverSheet : public QWidget {
  Q_OBJECT
public:
  bool preset() const { return !m_presetUserId.isEmpty() || !m_presetEmail.isEmpty(); }
  const PickedTarget& target() const { return m_target; }

protected:
  struct Head {
    // Names the parts: "<key>-device", "<key>-banner", "<key>-picker".
    QString key;
    QString icon;
    QColor iconColor;
    QString title;
    QString deviceName;
    QString banner;
    HalvixTone bannerTone = HalvixTone::warning;
    // The line naming a preset person, given their label, and its object name.
    std::function<QString(const QString& label)> presetLine;
    QString presetLineName;
  };

  DeviceHandoverSheet(QString deviceId, QString presetEmail, QString presetUserId,
                      std::function<void(const QVariant&)> close, QWidget* parent);
  // The sheet's column, with the head laid out in it.
  QVBoxLayout* addHead(const Head& head);

  QString m_deviceId;
  std::function<void(const QVariant&)> m_close;
  PickedTarget m_target;

private:
  QString m_presetEmail;
  QString m_presetUserId;
};

class EmergencyAccessSheet final : public DeviceHandoverSheet {
  Q_OBJECT
public:
  EmergencyAccessSheet(QString deviceId, QString deviceName, QString presetEmail, QString presetUserId,
                       std::function<void(const QVariant&)> close, QWidget* parent = nullptr);
  // Minutes with their labels, in the order shown.
  static QList<QPair<int, QString>> durations();

  int minutes() const { return m_minutes; }
  void chooseMinutes(int minutes);
  QCoro::Task<> submit();

private:
  int m_minutes = 30;
  bool m_submitting = false;
  HalvixTextField* m_reason = nullptr;
  QList<QPair<int, HalvixChip*>> m_chips;
  HalvixButton* m_grant = nullptr;
};

class TransferOwnershipSheet final : public DeviceHandoverSheet {
  Q_OBJECT
public:
  TransferOwnershipSheet(QString deviceId, QString deviceName, QString presetEmail, QString presetUserId,
                         std::function<void(const QVariant&)> close, QWidget* parent = nullptr);

  bool ticked() const { return m_ticked; }
  void toggleTick();
  QCoro::Task<> submit();

private:
  bool m_ticked = false;
  bool m_submitting = false;
  QWidget* m_tick = nullptr;
  HalvixButton* m_send = nullptr;
};
