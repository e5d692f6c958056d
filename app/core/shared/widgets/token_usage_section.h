#pragma once

// The tokens the user spent with their own API keys, per provider, as the
// backend counts them: a collapsible card (collapsed at first) with a
// refresh button. It loads once when made and again on each refresh; a
// failed load reads as no usage. Managed AI use is shown elsewhere.

#include "core/services/ai_platform/ai_provider_models.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QVBoxLayout;

class TokenUsageSection final : public QWidget {
  Q_OBJECT
public:
  explicit TokenUsageSection(QWidget* parent = nullptr);

  // Below 1,000 as is, then "1.5K" and "2.3M" (one decimal); Arabic and
  // Persian in their own words.
  static QString fmt(qint64 count);

  bool isLoading() const { return m_loading; }
  bool isExpanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  const std::optional<AiByoUsage>& usage() const { return m_usage; }
  QString subtitleText() const;
  // The line of one provider: "{total} tokens · {in} in / {out} out · {chats} chats".
  QString statsLine(const AiByoUsageItem& item) const;
  void refresh();

private:
  QCoro::Task<> load();
  void render();

  std::optional<AiByoUsage> m_usage;
  bool m_loading = true;
  bool m_expanded = false;
  QWidget* m_refreshSlot = nullptr;
  QLabel* m_subtitle = nullptr;
  QLabel* m_chevron = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_contentLayout = nullptr;
};
