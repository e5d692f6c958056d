#pragma once

// The views every console tab shares, so tiers, consents and failures read
// the same everywhere: the tier banner with its consent line, the summary
// of an active consent, and the failure view with the one action that helps.
// They keep no state; their screen rebuilds them.

#include "core/runtime/clock.h"
#include "features/support_console/data/support_console_models.h"
#include "features/support_console/domain/support_consent.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class HalvixCard;

// An absent callback means the action is not offered.
struct SupportConsentActions {
  std::function<void()> requestAccess;
  std::function<void()> retry;
  std::function<void()> revoke;
  // The summary's time has run out; the opener reads the grants again.
  std::function<void()> expired;
};

class SupportTierBanner : public QWidget {
  Q_OBJECT
public:
  SupportTierBanner(SupportTier tier, const SupportConsent& consent, SupportConsentActions actions = {},
                    QWidget* parent = nullptr);
};

class SupportConsentSummary : public QWidget {
  Q_OBJECT
public:
  SupportConsentSummary(const SupportGrant& grant, std::function<void()> revoke = {},
                        std::function<void()> expired = {}, QWidget* parent = nullptr);

  // Whole minutes of `remaining`, at least 1.
  static int minutesOf(Millis remaining);

private:
  ClockTimer m_expiry;
};

// An error shown by the failure view: a console failure, another
// exception (its text as the detail line), or a plain text without one.
struct SupportShownError {
  std::optional<SupportConsoleFailure> failure;
  std::optional<QString> detail;

  static SupportShownError of(const SupportConsoleFailure& failure) { return {failure, failure.toString()}; }
  static SupportShownError of(const std::exception& error) { return {std::nullopt, QString::fromUtf8(error.what())}; }
  static SupportShownError text() { return {std::nullopt, std::nullopt}; }
};

struct SupportFailureActions {
  std::function<void()> retry;
  std::function<void()> requestAccess;
  std::function<void()> stepUp;
};

class SupportFailureView : public QWidget {
  Q_OBJECT
public:
  SupportFailureView(const SupportShownError& error, SupportFailureActions actions = {}, QWidget* parent = nullptr);
};
