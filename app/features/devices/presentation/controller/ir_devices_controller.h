#pragma once

// The infrared remotes list: loaded from the backend on every opening and
// refresh, nothing kept between openings.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class IRDevicesController : public QObject {
  Q_OBJECT
public:
  explicit IRDevicesController(QObject* parent = nullptr);

  // 2 plus the design's offset, kept within 1..6.
  static int columnsFor(int gridColumnDelta);
  // Brand and device type joined by " • ", either side possibly empty.
  static QString subtitleOf(const QVariantMap& remote);

  QCoro::Task<> load();

  bool loading() const { return m_loading; }
  const std::optional<QString>& error() const { return m_error; }
  const QList<QVariantMap>& devices() const { return m_devices; }

Q_SIGNALS:
  void changed();

private:
  bool m_loading = true;
  std::optional<QString> m_error;
  QList<QVariantMap> m_devices;
};
