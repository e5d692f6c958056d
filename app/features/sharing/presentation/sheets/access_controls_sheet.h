#pragma once

// What one person may do on each device shared with them, saved device by
// device as it is tapped, and one time window written to every listed device
// in turn. A person known neither by id nor by address gets no request.

#include "features/sharing/presentation/sheets/sharing_sheets.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class HalvixButton;
class HalvixSegmented;
class QVBoxLayout;

class AccessControlsSheet final : public QWidget {
  Q_OBJECT
public:
  enum class RowState { saving, saved, error };

  AccessControlsSheet(QList<AccessDeviceRef> devices, QString sharedEmail, QString sharedUserId,
                      QWidget* parent = nullptr);

  bool hasTarget() const { return !m_userId.isEmpty() || !m_email.isEmpty(); }
  // "view" when the handed level reads view (any case, blanks around), else "control".
  static QString levelOf(const QString& stored);
  QString level(const QString& deviceId);
  std::optional<RowState> rowState(const QString& deviceId) const;
  std::optional<QDateTime> start() const { return m_start; }
  std::optional<QDateTime> end() const { return m_end; }
  bool saving() const { return m_saving; }

  QCoro::Task<> saveLevel(QString deviceId, QString level);
  QCoro::Task<> saveExpiry(bool clear = false);
  QCoro::Task<> pickStart();
  QCoro::Task<> pickEnd();
  void clearStart();
  void clearEnd();
  // The text of a failed save of the device named `name`.
  static QString friendlyError(std::exception_ptr failure, const QString& name);

protected:
  void showEvent(QShowEvent* event) override;

private:
  QCoro::Task<std::optional<QDateTime>> pickDateTime(std::optional<QDateTime> current, QString title);
  // How many device rows are made with the sheet: enough to fill a screen.
  static qsizetype firstRows();
  QWidget* deviceRow(const AccessDeviceRef& device, QWidget* parent);
  QWidget* dateRow(const QString& label, const QString& name);
  void showRowState(const QString& deviceId);
  void refreshWindow();
  void ensureLevels();
  QCoro::Task<bool> confirmCleared();

  QList<AccessDeviceRef> m_devices;
  QString m_email;
  QString m_userId;
  std::optional<QHash<QString, QString>> m_level;
  QHash<QString, RowState> m_rows;
  QHash<QString, QString> m_queued;  // the newest level tapped while a save of the device runs
  QHash<QString, bool> m_running;
  std::optional<QDateTime> m_start;
  std::optional<QDateTime> m_end;
  bool m_endFilled = false;  // the end shown is the one stored for every device
  bool m_saving = false;

  QHash<QString, HalvixSegmented*> m_segments;
  QHash<QString, QWidget*> m_status;
  HalvixButton* m_startButton = nullptr;
  HalvixButton* m_endButton = nullptr;
  QWidget* m_startClear = nullptr;
  QWidget* m_endClear = nullptr;
  HalvixButton* m_saveSchedule = nullptr;
  HalvixButton* m_makePermanent = nullptr;
  QVBoxLayout* m_deviceRows = nullptr;
  bool m_lazyRowsStarted = false;
};
