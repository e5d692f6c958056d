#pragma once

// Recent AI calls, as a block inside another screen (the calls tab of the
// messages screen): a header, one tile per call in the service's order and
// a divider. It loads once when built; with no calls it shows the content
// it was given (or takes no space), and a failed load says so with a retry.

#include "core/design_system/widgets/halvix_pressable.h"
#include "core/voice_assist/ai_calls_api.h"
#include "features/ai_calls/data/live_ai_calls_gateway.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class AppLocalizations;
class QVBoxLayout;

// One past call; a click, Enter or Space opens its details.
class AiCallHistoryTile : public HalvixPressable {
  Q_OBJECT
public:
  AiCallHistoryTile(AiCall call, std::shared_ptr<AiCallsGateway> gateway, QWidget* parent = nullptr);
  const AiCall& call() const { return m_call; }
  // "59s", "1m 0s".
  static QString duration(const AppLocalizations& texts, qint64 seconds);

private:
  AiCall m_call;
  std::shared_ptr<AiCallsGateway> m_gateway;
};

class AiCallHistorySection : public QWidget {
  Q_OBJECT
public:
  // Takes `emptyContent` (may be null) as a child.
  AiCallHistorySection(int limit, QWidget* emptyContent = nullptr, QWidget* parent = nullptr,
                       std::shared_ptr<AiCallsGateway> gateway = std::make_shared<LiveAiCallsGateway>());
  int limit() const { return m_limit; }
  int callCount() const { return static_cast<int>(m_calls.size()); }
  bool loadFailed() const { return m_failed; }

private:
  QCoro::Task<> load();
  void rebuild();

  int m_limit;
  QWidget* m_emptyContent;
  std::shared_ptr<AiCallsGateway> m_gateway;
  QList<AiCall> m_calls;
  bool m_failed = false;
  QVBoxLayout* m_column = nullptr;
  QVBoxLayout* m_rows = nullptr;
};
