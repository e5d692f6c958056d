#pragma once

// One cover of one kind: the user's devices of the kind for the picker, the
// chosen device's record, and open, close, stop and set-position commands,
// one at a time, each shown at once with the state it should lead to. The
// record is read again once, a little after a command went through.

#include "core/runtime/clock.h"
#include "core/shared/models/device_kinds/cover_kind.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct CoverPickerEntry {
  QString id;
  QString name;
  bool operator==(const CoverPickerEntry&) const = default;
};

enum class CoverCommand { open, stop, close };
enum class CoverControlError { load, command };

class CoverControlController : public QObject {
  Q_OBJECT
public:
  static constexpr Millis kReloadDelay{3000};

  struct Arguments {
    CoverKind kind = CoverKind::curtain;
    QString deviceId;
  };
  // "cover", else "deviceType", for the kind; "deviceId", else the kind's id key.
  static Arguments readArguments(const QVariant& arguments);
  // The first of "isAlive", "IsAlive", "isActive", "IsActive" that is present is true.
  static bool readAlive(const QJsonObject& record);
  static QString recordId(const QJsonObject& record);

  CoverControlController(QVariant arguments, QObject* parent = nullptr);

  QCoro::Task<> init();
  QCoro::Task<> reloadSelected();
  QCoro::Task<> run(CoverCommand command);
  // The slider let go at `value`: the nearest whole position is sent.
  QCoro::Task<> release(double value);
  void drag(double value);
  void pick(const QString& id);

  CoverKind kind() const { return m_kind; }
  const QString& userId() const { return m_userId; }
  const QString& selectedId() const { return m_selectedId; }
  const QList<CoverPickerEntry>& devices() const { return m_devices; }
  bool loading() const { return m_loading; }
  bool busy() const { return m_busy; }
  const std::optional<CoverControlError>& error() const { return m_error; }
  const QJsonObject& selected() const { return m_selected; }
  bool alive() const { return m_alive; }
  const std::optional<double>& dragValue() const { return m_dragValue; }
  bool reloadPending() const { return m_reload.isActive(); }

  // What the card shows, from the record.
  double shownPosition() const;
  std::optional<int> target() const { return readTarget(m_selected); }
  QString state() const { return readState(m_selected); }
  bool moving() const { return readMoving(m_selected); }
  bool obstructed() const { return m_kind == CoverKind::garageDoor && readObstruction(m_selected); }

Q_SIGNALS:
  void changed();
  // Only the drag preview moved.
  void dragChanged();

private:
  QCoro::Task<> send(std::function<QCoro::Task<>()> command, QString optimisticState);
  QJsonObject recordFor(const QList<QJsonObject>& records) const;

  CoverKind m_kind = CoverKind::curtain;
  QString m_userId;
  QString m_selectedId;
  QList<CoverPickerEntry> m_devices;
  bool m_loading = true;
  bool m_busy = false;
  std::optional<CoverControlError> m_error;
  QJsonObject m_selected;
  bool m_alive = false;
  std::optional<double> m_dragValue;
  ClockTimer m_reload;
};
