#pragma once

// The history page of one kind of cover: every record of a range with its
// state, position, target and, for garage doors, an obstruction.

#include "core/shared/models/device_kinds/cover_kind.h"
#include "core/shared/widgets/device_log_list.h"
#include "features/devices/presentation/controller/device_log_frame.h"

#include <QObject>
#include <QVariant>

class AppLocalizations;

class CoverLogsController final : public QObject {
  Q_OBJECT
public:
  // {"cover" or "deviceType": a kind, "deviceId": a cover}; curtains otherwise.
  explicit CoverLogsController(const QVariant& arguments = {}, QObject* parent = nullptr);

  static DeviceLogKind kindFor(CoverKind kind);
  // One record as a row: the state pill (moving wins the colour) and its details.
  static DeviceLogRow rowFor(const AppLocalizations& t, CoverKind kind, const QJsonObject& record);

  DeviceLogFrame* frame() const { return m_frame; }
  CoverKind coverKind() const { return m_kind; }
  bool movesOnly() const { return m_movesOnly; }
  void setMovesOnly(bool on);
  QList<DeviceLogRow> rows(const AppLocalizations& t) const;

  QCoro::Task<> start() { return m_frame->init(); }

Q_SIGNALS:
  void changed();

private:
  CoverKind m_kind = CoverKind::curtain;
  DeviceLogFrame* m_frame;
  bool m_movesOnly = false;
};
