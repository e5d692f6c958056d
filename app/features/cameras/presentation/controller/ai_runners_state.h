#pragma once

// The AI runners tab: the detector models of the user's active products
// that work on camera pictures (faces or video), each listed once. Loaded
// once when the tab is made; widgets only render it.

#include "core/services/cameras/ai_model_dto.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class AiRunnersState : public QObject {
  Q_OBJECT
public:
  // `unavailableCameraIds` belongs to the cameras screen's state and outlives the tab.
  explicit AiRunnersState(const QSet<QString>& unavailableCameraIds, QObject* parent = nullptr);

  // Starts the load; not awaited.
  void start();
  QCoro::Task<> loadModels();

  bool loading() const { return m_loading; }
  const QList<AiModelDto>& models() const { return m_models; }
  const QSet<QString>& unavailableCameraIds() const { return *m_unavailable; }

  // The active subscriptions' product ids, first seen first; none on any failure.
  static QCoro::Task<QStringList> gatherProductIds();
  // Models for faces or video: by type and name, else by a runner's name.
  static bool filterSupported(const AiModelDto& model);
  // One entry per id, at its first place, with its last occurrence; no empty ids.
  static QList<AiModelDto> mergeById(const QList<QList<AiModelDto>>& lists);

Q_SIGNALS:
  void changed();

private:
  const QSet<QString>* m_unavailable;
  QList<AiModelDto> m_models;
  bool m_loading = true;
};
