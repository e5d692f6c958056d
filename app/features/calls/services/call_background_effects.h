#pragma once

// The background effect behind the user's own camera during a video call:
// none, a blur or a picture. On this platform it is a preview drawn on the
// user's own screen only; the camera video that leaves the computer stays as
// it is, and the effects channel that would process it does nothing. The
// controller outlives calls (the app root keeps it); the call manager puts it
// back to no effect when a call starts and when a call's connection goes.

#include "core/runtime/service_owner.h"
#include "core/runtime/value_notifier.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

enum class CallBackgroundMode { none, blur, image };

struct CallBackgroundState {
  CallBackgroundMode mode = CallBackgroundMode::none;
  double blurSigma = 12.0;  // kept while another mode is chosen
  std::optional<QString> imageAsset;  // an "assets/…" preset or a picked photo's path

  // The blur drawn: 0 unless blurring, then blurSigma within 0..30.
  double effectiveBlurSigma() const;
  CallBackgroundState copyWith(std::optional<CallBackgroundMode> mode = std::nullopt,
                               std::optional<double> blurSigma = std::nullopt,
                               std::optional<QString> imageAsset = std::nullopt, bool clearImage = false) const;
  // "CallBackgroundState(mode: CallBackgroundMode.blur, blurSigma: 12.0, imageAsset: null)".
  QString toString() const;
  bool operator==(const CallBackgroundState&) const = default;
};

class CallBackgroundController {
public:
  explicit CallBackgroundController(AppRoot::Key) {}
  static CallBackgroundController& instance();

  const CallBackgroundState& state() const { return m_state.value(); }
  // Announces every change of the state; a setter that leaves it as it is
  // announces nothing.
  ValueNotifier<CallBackgroundState>& stateNotifier() { return m_state; }

  // No effect; the blur strength stays for the next blur.
  void setNone();
  void setBlur();
  // Unclamped; what is drawn is effectiveBlurSigma.
  void setBlurSigma(double sigma);
  void setImage(const QString& path);
  // Would hand the effect to the outgoing video; nothing on this platform.
  QCoro::Task<> applyToSession();

  static QString peerVisibilityCopy();

private:
  void set(const CallBackgroundState& state) { m_state.setValue(state); }
  ValueNotifier<CallBackgroundState> m_state;
};

// Keeps the effect with the outgoing camera track; both operations do
// nothing on this platform, which has no hook into the outgoing video.
class CallEffectsChannel {
public:
  explicit CallEffectsChannel(AppRoot::Key) {}
  static CallEffectsChannel& instance();
  QCoro::Task<> attach(QString trackId);
  QCoro::Task<> detach();
  // The track the effect was last attached to; none after a detach.
  const std::optional<QString>& attachedTrack() const { return m_attached; }

private:
  std::optional<QString> m_attached;
};

// The compositor a web build would draw the effect with; it offers nothing here.
class CallEffectsWebCompositor {
public:
  explicit CallEffectsWebCompositor(AppRoot::Key) {}
  static CallEffectsWebCompositor& instance();
  bool isAvailable() const { return false; }
};
