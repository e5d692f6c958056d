#pragma once

// The catalogue models of one task in a page's body while the page has no
// model: the device memory gauge, "Choose a model" and one model row per
// model that serves the task and fits this computer's memory, installed ones
// first. After the first frame it reads, once, which models are installed,
// the memory measured for them on earlier runs and the computer's memory,
// and re-sorts with them. Use on a row stores the model as the task's model
// (promoted to the other tasks it serves) and hands it to the page, unless
// the list is gone by then.

#include "features/local_ai/domain/model_entry.h"

#include <QHash>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace localai {

class LocalAiScope;
class ModelRowFeeder;

class InlineModelList : public QWidget {
  Q_OBJECT
public:
  InlineModelList(ModelTask task, QString taskKey, std::function<void(const ModelEntry&)> onSelected,
                  LocalAiScope& scope, QWidget* parent = nullptr);
  ~InlineModelList() override;

  ModelTask task() const { return m_task; }
  // The ids of the rows shown, in their order.
  QStringList shownIds() const;
  // True once the three figures have been read.
  bool figuresLoaded() const { return m_loadsDone == 3; }

signals:
  void figuresChanged();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void rebuild();
  void startLoads();
  QCoro::Task<> select(ModelEntry entry);

  ModelTask m_task;
  QString m_taskKey;
  std::function<void(const ModelEntry&)> m_onSelected;
  LocalAiScope& m_scope;
  std::optional<QHash<QString, bool>> m_installed;
  std::optional<QHash<QString, qint64>> m_measured;
  std::optional<qint64> m_totalMb;
  int m_loadsDone = 0;
  bool m_loadsStarted = false;
  QVBoxLayout* m_rows = nullptr;
  ModelRowFeeder* m_feeder = nullptr;
  QStringList m_shown;
  QStringList m_signature;
};

}  // namespace localai
