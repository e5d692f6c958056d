#pragma once

// What the use-case pages share: a title bar in the page's colour, the
// active-model bar (with room for banners under it), a 1 px divider, and an
// area that shows the model list while the page is not active and the
// page's own view once it is. A model chosen from the list or the picker
// goes to `activate`; choices made while an activation runs are ignored.
// Each page has a scope of its own.

#include "core/runtime/clock.h"
#include "features/local_ai/domain/model_entry.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace localai {

class LocalAiScope;

struct UseCasePageTraits {
  QString title;
  ModelTask task = ModelTask::chat;
  QColor color;
  // How long a failed activation is shown.
  Millis failureSnack{8000};
  // The preference slot of the task ("ask_image").
  QString slotKey() const { return preferenceKeyOf(task); }
};

class UseCasePageFrame : public QWidget {
  Q_OBJECT
public:
  ~UseCasePageFrame() override;

  const UseCasePageTraits& traits() const { return m_traits; }
  bool isBusy() const { return m_busy; }
  LocalAiScope& scope() { return *m_scope; }

  // Makes the entry the page's model (the list and the picker call it).
  virtual QCoro::Task<> activate(ModelEntry entry) = 0;
  // A choice from the model picker: the entry with that id from the
  // catalogue is activated; none changes nothing. Throws for an id the
  // catalogue does not hold.
  QCoro::Task<> activatePicked(std::optional<QString> id);
  // A choice from the model list or the picker: stored as the task's model,
  // then activated; ignored while an activation runs.
  void choose(const ModelEntry& entry);
  // A choice the model list already stored: activated at once; ignored
  // while an activation runs.
  void chooseStored(const ModelEntry& entry);

protected:
  UseCasePageFrame(UseCasePageTraits traits, QWidget* parent);

  // The model the bar shows.
  virtual std::optional<ModelEntry> barModel() const = 0;
  // Whether the page's view replaces the model list.
  virtual bool isActive() const = 0;
  // Built once, the first time the page becomes active.
  virtual QWidget* createActiveView() = 0;
  // Brings the page's view up to date (after every state change).
  virtual void refreshActiveView() {}
  // Banners between the model bar and the divider.
  virtual QList<QWidget*> topBanners() { return {}; }
  // Thrown for a picked id that is missing from the catalogue.
  virtual void missingPick(const QString& id);
  // Actions at the end of the title bar, made once.
  void setAppBarActions(const QList<QWidget*>& actions);

  void setBusy(bool busy);
  // Shows the page's state after the current event (a row being tapped is
  // never deleted under its own handler).
  void scheduleRefresh();
  void refreshNow();
  void showFailure(const QString& text, Millis duration);
  QWidget* bottomSlot() const { return m_bottom; }

private:
  void pickModel();
  QWidget* buildModelList();

  UseCasePageTraits m_traits;
  LocalAiScope* m_scope = nullptr;
  bool m_busy = false;
  bool m_refreshQueued = false;
  QWidget* m_appBar = nullptr;
  QWidget* m_top = nullptr;
  QStackedWidget* m_body = nullptr;
  QWidget* m_modelList = nullptr;
  QWidget* m_activeView = nullptr;
  QWidget* m_bottom = nullptr;
};

}  // namespace localai
