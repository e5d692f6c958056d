#pragma once

// The device health page's state: the location groups as last loaded, the
// loading flag and the failure marker, and the auto-heal switches that move
// at once and go back when the backend refuses.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class DeviceDiagnosticsController : public QObject {
  Q_OBJECT
public:
  struct Group {
    QJsonObject fields;         // the location group as the backend sent it
    QList<QJsonObject> devices; // its device objects; each carries its switch state
  };

  explicit DeviceDiagnosticsController(QObject* parent = nullptr);

  const QList<Group>& groups() const { return m_groups; }
  bool isLoading() const { return m_loading; }
  bool hasFailed() const { return m_failed; }

  QCoro::Task<> load();
  // Shows a report's location groups as loaded.
  void apply(const QList<QJsonObject>& locations);
  QCoro::Task<> toggleAutoHeal(int group, int device, bool enabled);

signals:
  void changed();
  // A snack bar for the page's own messenger.
  void message(const QString& text);

private:
  QList<Group> m_groups;
  bool m_loading = true;
  bool m_failed = false;
  // Bumped by every list that replaces the shown one, so a late revert does
  // not write into a device that is no longer listed.
  quint64 m_generation = 0;
};
