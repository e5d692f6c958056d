#pragma once

// What the speech tests need from the machine: GStreamer elements and the
// espeak-ng program that makes the user's voice.

#include "core/runtime/child_process.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace SpeechSupport {

inline bool hasGstElement(const QString& name) {
  const ChildProcess::Result found = ChildProcess::run({QStringLiteral("gst-inspect-1.0"), name}, Millis(20000));
  return found.finished && !found.crashed && found.exitCode == 0;
}

inline bool hasEspeakProgram() { return !QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty(); }

// Speaks `text` into a WAV file at `path`, slowly and clearly, as a user's command.
inline bool speakToWav(const QString& text, const QString& path, const QString& voice = QStringLiteral("en-us")) {
  const ChildProcess::Result said =
      ChildProcess::run({QStringLiteral("espeak-ng"), QStringLiteral("-v"), voice, QStringLiteral("-s"),
                         QStringLiteral("140"), QStringLiteral("-w"), path, text},
                        Millis(20000));
  return said.finished && said.exitCode == 0;
}

// A GStreamer source reading a WAV file in place of the microphone.
inline QString wavSource(const QString& path) {
  return QStringLiteral("filesrc location=\"%1\" ! wavparse").arg(QDir::toNativeSeparators(path));
}

}  // namespace SpeechSupport
