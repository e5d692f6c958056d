/*
 * Holds the background choice as one value: each setter copies the current state with a few fields
 * changed and stores it in the notifier, which tells the listeners. The controller, the effects
 * channel and the compositor are separate objects kept by the app root, and nothing here passes
 * the state from one to another.
 */
#include "features/calls/services/call_background_effects.h"

#include "core/runtime/service_owner.h"
#include "core/shared/utils/checked_integer.h"

#include <algorithm>

namespace {

QString modeName(CallBackgroundMode mode) {
  switch (mode) {
    case CallBackgroundMode::none: return QStringLiteral("CallBackgroundMode.none");
    case CallBackgroundMode::blur: return QStringLiteral("CallBackgroundMode.blur");
    case CallBackgroundMode::image: return QStringLiteral("CallBackgroundMode.image");
  }
  return {};
}

// A whole number keeps one decimal ("12.0"), as numbers print in the state's text form.
QString numberText(double value) {
  if (CheckedInteger::exact(value)) return QString::number(value, 'f', 1);
  // Up to 15 significant digits without trailing zeros, so 12.5 prints as "12.5".
  return QString::number(value, 'g', 15);
}

}  // namespace

double CallBackgroundState::effectiveBlurSigma() const {
  if (mode != CallBackgroundMode::blur) return 0;
  // Only the drawn value is limited: a stored 45 draws as 30 and a stored -3 as 0, while blurSigma
  // keeps what was set.
  return std::clamp(blurSigma, 0.0, 30.0);
}

CallBackgroundState CallBackgroundState::copyWith(std::optional<CallBackgroundMode> newMode,
                                                  std::optional<double> newSigma,
                                                  std::optional<QString> newImage, bool clearImage) const {
  CallBackgroundState next = *this;
  if (newMode) next.mode = *newMode;
  if (newSigma) next.blurSigma = *newSigma;
  // An empty newImage means "keep the picture", so removing one needs its own flag, and that flag
  // wins when both are given.
  if (clearImage)
    next.imageAsset.reset();
  else if (newImage)
    next.imageAsset = newImage;
  return next;
}

QString CallBackgroundState::toString() const {
  // One arg() call fills the three places in a single pass, so a "%1" inside an image path is left
  // as it is.
  return QStringLiteral("CallBackgroundState(mode: %1, blurSigma: %2, imageAsset: %3)")
      .arg(modeName(mode), numberText(blurSigma), imageAsset ? *imageAsset : QStringLiteral("null"));
}

CallBackgroundController& CallBackgroundController::instance() {
  return AppRoot::current().get<CallBackgroundController>();
}

// Also drops the picture, unlike setBlur(), which changes the mode alone and leaves imageAsset in
// the state.
void CallBackgroundController::setNone() { set(state().copyWith(CallBackgroundMode::none, std::nullopt, std::nullopt, true)); }

void CallBackgroundController::setBlur() { set(state().copyWith(CallBackgroundMode::blur)); }

void CallBackgroundController::setBlurSigma(double sigma) { set(state().copyWith(std::nullopt, sigma)); }

void CallBackgroundController::setImage(const QString& path) {
  set(state().copyWith(CallBackgroundMode::image, std::nullopt, path));
}

QCoro::Task<> CallBackgroundController::applyToSession() { co_return; }

QString CallBackgroundController::peerVisibilityCopy() {
  return QStringLiteral(
      "On this device the effect is a preview on YOUR screen only — the other person still sees your real camera. "
      "True background blur on the outgoing video needs a WebRTC video-processor hook, which this platform "
      "(Windows / Linux) does not ship yet.");
}

CallEffectsChannel& CallEffectsChannel::instance() { return AppRoot::current().get<CallEffectsChannel>(); }

QCoro::Task<> CallEffectsChannel::attach(QString trackId) {
  // Only the id is remembered; a second attach replaces the first without a detach between them.
  m_attached = std::move(trackId);
  co_return;
}

QCoro::Task<> CallEffectsChannel::detach() {
  m_attached.reset();
  co_return;
}

CallEffectsWebCompositor& CallEffectsWebCompositor::instance() {
  return AppRoot::current().get<CallEffectsWebCompositor>();
}
