#pragma once

// "AI usage & limits": the tokens this computer consumed (by model) and
// served (by person), together with the user's other computers, against
// the user's own and each person's token limits; the managed plan's current
// session and the AI credits. Opened from the page for serving this
// computer's AI. Not the plan-usage page of the managed AI, which shows the
// platform's windows.

#include "features/ai_usage/domain/current_session.h"
#include "features/ai_usage/domain/usage_allowance.h"
#include "features/ai_usage/presentation/controller/ai_usage_controller.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class DashboardScaffold;
class HalvixSearchField;
class LazyRows;
class QEvent;
struct UsageModelRowLook;
class QScrollArea;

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

protected:
  bool event(QEvent* event) override;

private:
  void ensureBuilt();
  void buildFrame();
  void scheduleRender();
  void render();
  QCoro::Task<> pickDate(bool from);
  QWidget* dateRow();
  QWidget* totalsCard();
  // The totals card's figures, as the rows now shown sum up.
  void showTotals(QWidget* card);
  QWidget* balanceCard();
  QWidget* selfLimitCard();
  // The list under its heading, and its rows, made as it scrolls to them.
  QWidget* listBox(bool served);
  void fillList(const QList<UsageGroup>& groups, bool served);
  QWidget* modelRow(const UsageGroup& group, const std::shared_ptr<const UsageModelRowLook>& look);
  QWidget* userCard(const UsageGroup& group);
  // What a part shows, as text: a part whose text is unchanged is kept.
  static QString allowanceLook(const UsageAllowance& allowance);
  static QString sessionLook(const CurrentSession& session);
  QString limitLook(const QString& target) const;
  QList<QWidget*> metersFor(const std::optional<AiTokenLimit>& limit, const QString& target);
  QWidget* emptyState(const QString& text);
  QWidget* loadingSkeleton();

  // First: event() reads it from the first child made in the constructor's
  // initialiser list on.
  bool m_built = false;
  AiUsageController* m_controller = nullptr;
  DashboardScaffold* m_scaffold = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_top = nullptr;
  QVBoxLayout* m_topLayout = nullptr;
  HalvixSearchField* m_search = nullptr;
  QWidget* m_bottom = nullptr;
  QVBoxLayout* m_bottomLayout = nullptr;
  struct Part {
    QString key;
    QString look;
    QPointer<QWidget> widget;
  };
  // The page's cards in their order, as the last picture made them.
  QList<Part> m_parts;
  QPointer<QVBoxLayout> m_list;
  // The list's rows made so far and what each shows.
  QList<QString> m_rowLooks;
  QList<QPointer<QWidget>> m_rowWidgets;
  QPointer<LazyRows> m_rows;
  // As many rows as the list has shown: a new picture of it makes as many.
  qsizetype m_shownRows = 0;
  bool m_renderPending = false;
};

}  // namespace ai_usage
