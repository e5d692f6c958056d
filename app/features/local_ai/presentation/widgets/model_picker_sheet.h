#pragma once

// The model picker: a bottom sheet that lists the catalogue models serving a
// task (or one of its extra tasks) that fit this computer's memory, main
// publishers and newer generations first, one model row each. Use on a row
// stores the model as the slot's model (promoted to the other tasks it
// serves) and closes the sheet with its id. The sheet opens at 85 % of the
// window's height and its handle drags it between 50 % and 95 %. It loads
// the catalogue in a scope of its own. The same content also stands as the
// "OnDeviceModelPicker" page, which closes with the chosen id.

#include "features/local_ai/domain/model_entry.h"
#include "features/local_ai/domain/picker_order.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace localai {

class LocalAiScope;

// An error icon above a centred message.
class ModelPickerErrorView : public QWidget {
public:
  ModelPickerErrorView(const QString& text, const QString& objectName, QWidget* parent = nullptr);
};

// The models of this platform: a devices icon and the running system's name.
class ModelPlatformChip : public QWidget {
public:
  explicit ModelPlatformChip(QWidget* parent = nullptr);
};

// Adds model rows to a list a few at a time: the first screenful at once,
// the rest on later turns of the event loop, so the list paints before all
// of its rows exist. Rows go before the list's closing stretch.
class ModelRowFeeder : public QObject {
public:
  static constexpr int firstRows = 8;
  static constexpr int laterRows = 24;
  using Make = std::function<QWidget*(const PickerEntry&)>;
  ModelRowFeeder(QVBoxLayout* rows, QObject* parent);
  void start(QList<PickerEntry> entries, Make make);
  // Rows still to be added are dropped.
  void cancel();
  bool done() const { return m_next >= m_entries.size(); }

private:
  void add(int count);

  QVBoxLayout* m_rows;
  QList<PickerEntry> m_entries;
  Make m_make;
  qsizetype m_next = 0;
  quint64 m_generation = 0;
};

class ModelPickerSheet : public QWidget {
  Q_OBJECT
public:
  static constexpr double openFraction = 0.85;
  static constexpr double minFraction = 0.5;
  static constexpr double maxFraction = 0.95;

  // `screenHeight` 0 lays the content out as a page (no handle, no fixed
  // height).
  ModelPickerSheet(ModelTask task, QList<ModelTask> extraTasks, QString slot, std::optional<QString> currentModelId,
                   std::function<void(const QString& id)> onChosen, int screenHeight, QWidget* parent = nullptr);
  ~ModelPickerSheet() override;

  QStringList shownIds() const { return m_shown; }
  bool deviceMemoryKnown() const { return m_totalMb.has_value(); }
  // Drags the sheet's height to `fraction` of the screen, within its limits.
  void dragTo(double fraction);
  double heightFraction() const;

signals:
  void memoryMeasured();

protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void rebuild();
  QCoro::Task<> selectAndPop(ModelEntry entry);

  ModelTask m_task;
  QList<ModelTask> m_extraTasks;
  QString m_slot;
  std::optional<QString> m_current;
  std::function<void(const QString&)> m_onChosen;
  int m_screenHeight;
  LocalAiScope* m_scope;
  std::optional<qint64> m_totalMb;
  bool m_probed = false;
  QVBoxLayout* m_rows = nullptr;
  ModelRowFeeder* m_feeder = nullptr;
  QStringList m_shown;
};

// The chosen model's id, or none when the sheet closed without a choice.
QCoro::Task<std::optional<QString>> showModelPicker(QWidget* context, std::optional<QString> currentModelId,
                                                    ModelTask task, QString slot,
                                                    QList<ModelTask> extraTasks = QList<ModelTask>());

// The "OnDeviceModelPicker" page: input "task" and "extraTasks" as task
// preference words, "slot" and "current"; it closes with the chosen id.
namespace ModelPickerScreen {
inline constexpr const char* routeName = "OnDeviceModelPicker";
QWidget* build(const QVariant& input);
void registerRoute();
}  // namespace ModelPickerScreen

}  // namespace localai
