#pragma once

// Two sheets acting on one owned device for one other person: emergency
// control for a chosen time with a reason, and a proposal to hand the device
// over. A preset person hides the picker; otherwise the picker names them.
// Each closes with true once the backend took the request; a refusal keeps
// every choice for another try.

#include "features/sharing/presentation/widgets/connected_user_picker.h"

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

class EmergencyAccessSheet final : public QWidget {
  Q_OBJECT
public:
  EmergencyAccessSheet(QString deviceId, QString deviceName, QString presetEmail, QString presetUserId,
                       std::function<void(const QVariant&)> close, QWidget* parent = nullptr);
  // Minutes with their labels, in the order shown.
  static QList<QPair<int, QString>> durations();

  bool preset() const { return !m_presetUserId.isEmpty() || !m_presetEmail.isEmpty(); }
  const PickedTarget& target() const { return m_target; }
  int minutes() const { return m_minutes; }
  void chooseMinutes(int minutes);
  QCoro::Task<> submit();

private:
  QString m_deviceId;
  QString m_presetEmail;
  QString m_presetUserId;
  std::function<void(const QVariant&)> m_close;
  PickedTarget m_target;
  int m_minutes = 30;
  bool m_submitting = false;
  HalvixTextField* m_reason = nullptr;
  QList<QPair<int, HalvixChip*>> m_chips;
  HalvixButton* m_grant = nullptr;
};

class TransferOwnershipSheet final : public QWidget {
  Q_OBJECT
public:
  TransferOwnershipSheet(QString deviceId, QString deviceName, QString presetEmail, QString presetUserId,
                         std::function<void(const QVariant&)> close, QWidget* parent = nullptr);

  bool preset() const { return !m_presetUserId.isEmpty() || !m_presetEmail.isEmpty(); }
  const PickedTarget& target() const { return m_target; }
  bool ticked() const { return m_ticked; }
  void toggleTick();
  QCoro::Task<> submit();

private:
  QString m_deviceId;
  QString m_presetEmail;
  QString m_presetUserId;
  std::function<void(const QVariant&)> m_close;
  PickedTarget m_target;
  bool m_ticked = false;
  bool m_submitting = false;
  QWidget* m_tick = nullptr;
  HalvixButton* m_send = nullptr;
};
