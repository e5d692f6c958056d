#pragma once

// The managed plan's use as the AI usage side of the app draws it (the
// allowance windows and the credit balance), for pages of other features
// that show it; a program without that side shows nothing in its place.

#include "core/services/ai_platform/ai_platform_models.h"

#include <optional>

class QWidget;

class AiUsageViews {
public:
  virtual ~AiUsageViews() = default;
  // The windows' view under `parent`; null when nothing draws it.
  virtual QWidget* windows(const AiUsageWindows& windows, const std::optional<AiPlatformCredits>& balance,
                           QWidget* parent) = 0;
};

class NoAiUsageViews final : public AiUsageViews {
public:
  QWidget* windows(const AiUsageWindows&, const std::optional<AiPlatformCredits>&, QWidget*) override { return nullptr; }
};
