#pragma once

// The infrared sends of a typed range, of every remote or of one, newest first.

#include "features/devices/data/device_log_records.h"

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

class IrLogsController final : public QObject {
  Q_OBJECT
public:
  // The range starts as the last seven days.
  explicit IrLogsController(QObject* parent = nullptr);

  // "2026-05-01T08:30", the form the range fields ask for.
  static QString fieldText(const QDateTime& local);
  // A typed end of the range (its first space may stand for "T"); nullopt when it does not read.
  static std::optional<QDateTime> readField(const QString& text);

  bool loading() const { return m_loading; }
  bool failed() const { return m_failed; }
  const QList<DeviceLogRecords::IrLogRow>& rows() const { return m_rows; }
  const QString& fromText() const { return m_fromText; }
  const QString& toText() const { return m_toText; }
  void setFromText(const QString& text) { m_fromText = text; }
  void setToText(const QString& text) { m_toText = text; }
  // The remote whose sends are listed; empty for all.
  void setInfraredId(const QString& id) { m_irId = id; }
  const QString& infraredId() const { return m_irId; }

  QCoro::Task<> load();

Q_SIGNALS:
  void changed();

private:
  bool m_loading = false;
  bool m_failed = false;
  QString m_fromText;
  QString m_toText;
  QString m_irId;
  QList<DeviceLogRecords::IrLogRow> m_rows;
};
