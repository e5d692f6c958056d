#pragma once

// The "Local AI Host" page: sharing this computer's AI with the account's
// other devices, what it serves, the engines here and their models, and
// the job cards of every install, download and sign-in until closed.

#include "features/ai_host/services/ai_host_status.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AiHostScreenState;
class HalvixSettingsSection;
class QScrollArea;
class QVBoxLayout;

class AiHostScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "AiHostScreen";
  explicit AiHostScreen(QWidget* parent = nullptr);
  ~AiHostScreen() override;
  AiHostScreenState& state() { return *m_state; }
  // Pushes the page above `from` and completes when it closes.
  static QCoro::Task<> open(QWidget* from);
  static void registerRoute();

private:
  void buildFrame();
  void scheduleRebuild();
  void rebuild();
  QWidget* buildContent();
  QWidget* statusBlock();
  QWidget* serveLines();
  QWidget* engineSection();
  QWidget* engineRow(const QString& backend, const QString& name, const QString& blurb, const QString& badge,
                     QWidget* action);
  QWidget* cliAction(const QString& backend, const QString& address);
  QWidget* modelsSection(bool deferRows);
  // The installed models, the suggestions and the typed name, after the section's head.
  void modelRows(HalvixSettingsSection* section);
  void makeModelRowsAfterFrame(QWidget* content);
  void fillModelRows();
  QWidget* jobCard(const QString& backend, std::function<void()> retry);
  QWidget* switchRow(const QString& name, const QString& title, const QString& subtitle, bool value, bool enabled,
                     bool busy, std::function<void(bool)> onChanged);
  // The jobs as the page last drew them: backend, stage and whether it had a percentage.
  QString jobShape() const;
  void onJobsChanged();
  void onStatusChanged();
  void askRemove(const QString& engine, const QString& model);
  void snack(const QString& text);
  static void openUrl(const QString& address);

  AiHostScreenState* m_state = nullptr;
  QWidget* m_scaffold = nullptr;
  QScrollArea* m_scroll = nullptr;
  bool m_rebuildQueued = false;
  // Whether the page has shown its content (not the spinner) once.
  bool m_shownWhole = false;
  // The models section whose rows are still to be made.
  QPointer<HalvixSettingsSection> m_modelsTail;
  // The status block on the page. A replaced block stays among the content's
  // children, hidden, until the event loop deletes it, and several status
  // changes may come before that.
  QPointer<QWidget> m_statusBlock;
  QString m_drawnJobs;
  AiHostStatus m_drawnStatus;
};
