#pragma once

// The playback audio context, applied once per run before audio is played.
// Callers that arrive while an application runs share it; a failed one
// leaves the flag unset, so the next call tries again.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

// What the audio facility is asked for, per platform family.
struct AudioContext {
  struct Apple {
    QString category;
    QStringList options;
  } apple;
  struct Android {
    bool speakerphone = false;
    QString audioMode;
    bool stayAwake = false;
    QString contentType;
    QString usage;
    QString audioFocus;
  } android;
};

class AudioSessionConfig {
public:
  using ApplyContext = std::function<QCoro::Task<>(AudioContext context)>;

  // Replaceable. By default the audio facility's global context; this
  // desktop facility has none to set, so the default refuses and nothing
  // claims to be configured.
  static void setApplyContext(ApplyContext apply);
  static const AudioContext& playbackContext();

  // Completes when the context has been applied or the attempt ended; never fails.
  static QCoro::Task<> ensureConfigured();
  static bool isApplied();
};
