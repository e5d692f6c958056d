#pragma once

// "AI usage & limits": the tokens this computer consumed (by model) and
// served (by person), together with the user's other computers, against
// the user's own and each person's token limits; the managed plan's current
// session and the AI credits. Opened from the page for serving this
// computer's AI. Not the plan-usage page of the managed AI, which shows the
// platform's windows.

#include "features/ai_usage/presentation/controller/ai_usage_controller.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DashboardScaffold;
class HalvixSearchField;
class LazyRows;
class QScrollArea;
class QVBoxLayout;

namespace ai_usage {

class AiUsageScreen final : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "AiUsageLedgerScreen";

  explicit AiUsageScreen(QWidget* parent = nullptr);
  AiUsageController* controller() const { return m_controller; }

  // Pushes the page above `from` and completes when it closes.
  static QCoro::Task<> open(QWidget* from);
  // The screen builder the menus open it by (routeName).
  static void registerRoute();

  // The own limit ("self") or one person's; reloads the limits after a change.
  QCoro::Task<> editLimit(std::optional<AiTokenLimit> limit, QString label, QString target);
  // "1.5k/5h · 20k/wk", or "No limit".
  QString capsLabel(const std::optional<AiTokenLimit>& limit) const;
  // A key of more than 10 characters as its first 8 and "…".
  static QString shortId(const QString& key);
  // The person card's label of a served group.
  QString personLabel(const UsageGroup& group) const;

private:
  void buildFrame();
  void scheduleRender();
  void render();
  QCoro::Task<> pickDate(bool from);
  QWidget* dateRow();
  QWidget* totalsCard();
  QWidget* balanceCard();
  QWidget* selfLimitCard();
  QWidget* consumedBody();
  QWidget* servedBody();
  // The list's rows, made as it scrolls to them.
  void makeRows(QVBoxLayout* list, qsizetype count, std::function<QWidget*(qsizetype)> make);
  QWidget* userCard(const UsageGroup& group);
  QList<QWidget*> metersFor(const std::optional<AiTokenLimit>& limit, const QString& target);
  QWidget* emptyState(const QString& text);
  QWidget* loadingSkeleton();

  AiUsageController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_top = nullptr;
  QVBoxLayout* m_topLayout = nullptr;
  HalvixSearchField* m_search = nullptr;
  QWidget* m_bottom = nullptr;
  QVBoxLayout* m_bottomLayout = nullptr;
  QPointer<LazyRows> m_rows;
  // As many rows as the list has shown: a new picture of it makes as many.
  qsizetype m_shownRows = 0;
  bool m_renderPending = false;
};

}  // namespace ai_usage
