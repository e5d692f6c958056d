#pragma once

// The state of the AI priority page: every AI the user may use as one
// ordered list with a chosen model each, saved as the server-side selection
// (the top row answers first, the rows below are its fallbacks). Owned by
// its page.

#include "core/services/ai_platform/ai_platform_models.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

struct AiPriorityItem {
  AiSelectionEntry entry;
  QString model;  // the id of the chosen model

  PriorityHop toHop() const { return {entry.source, entry.providerId, model, entry.accountId}; }
};

class AiPriorityController final : public QObject {
  Q_OBJECT
public:
  explicit AiPriorityController(QObject* parent = nullptr);

  bool loading() const { return m_loading; }
  bool saving() const { return m_saving; }
  bool dirty() const { return m_dirty; }
  bool useDeviceControl() const { return m_useDeviceControl; }
  const AiSelectionAvailability& available() const { return m_available; }
  const QList<AiNodePresence>& presence() const { return m_presence; }
  const QList<AiPriorityItem>& items() const { return m_items; }
  // Any of the user's nodes can answer now.
  bool anyLive() const;

  // Availability, saved order and presence, one after the other.
  QCoro::Task<> load();
  // `newIndex` counts positions before the row is taken out.
  void reorder(int oldIndex, int newIndex);
  void setModel(int index, const QString& modelId);
  // True when the server took the order; a failure keeps the edits.
  QCoro::Task<bool> save();

  // Saved hops first (deduplicated, a model no longer offered falling back
  // to the entry's first), then every other entry with models.
  static QList<AiPriorityItem> buildItems(const AiSelectionAvailability& available, const AiSelectionDetail& detail);

Q_SIGNALS:
  void changed();

private:
  bool m_loading = true;
  bool m_saving = false;
  bool m_dirty = false;
  bool m_useDeviceControl = true;
  AiSelectionAvailability m_available;
  QList<AiNodePresence> m_presence;
  QList<AiPriorityItem> m_items;
};
