#pragma once

// The sheet in which the user sets, changes or removes a token limit: their
// own ("self") or that of one person served by this computer's AI, with up
// to three caps (five hours, week, month). It writes to the backend and
// closes with true once the backend took the change; a field that is not a
// whole number from 1 keeps it open with a message.

#include "features/ai_usage/data/ai_usage_api.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class HalvixButton;
class HalvixTextField;
class QLabel;

class LimitEditorSheet final : public QWidget {
  Q_OBJECT
public:
  static constexpr qint64 maxCap = 1000000000000000LL;

  LimitEditorSheet(QString targetUserId, std::optional<AiTokenLimit> current, std::function<void()> done,
                   QWidget* parent = nullptr);

  // Empty is no cap; "1,500" and " 2000 " are caps. None when the text is
  // not a whole number from 1 to `maxCap`.
  static std::optional<std::optional<qint64>> parse(const QString& text, const QString& localeName = {});
  // Whether the current limit has a cap to remove.
  static bool hasCap(const std::optional<AiTokenLimit>& limit);

  bool isBusy() const { return m_busy; }
  void save();
  void remove();

private:
  QCoro::Task<> runSave(std::optional<qint64> fiveHour, std::optional<qint64> weekly, std::optional<qint64> monthly);
  QCoro::Task<> runRemove();
  void setBusy(bool busy);
  void failed();

  QString m_target;
  std::optional<AiTokenLimit> m_current;
  std::function<void()> m_done;
  bool m_busy = false;
  HalvixTextField* m_fiveHour = nullptr;
  HalvixTextField* m_weekly = nullptr;
  HalvixTextField* m_monthly = nullptr;
  HalvixButton* m_save = nullptr;
  HalvixButton* m_remove = nullptr;
  QLabel* m_problem = nullptr;
};
