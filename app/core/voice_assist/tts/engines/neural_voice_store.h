#pragma once

// What the neural voices are spoken through: the installed voices of the
// process-wide store, and its one player.

#include <QStringList>

#include <qcoro/qcorotask.h>

class NeuralVoiceStore {
public:
  virtual ~NeuralVoiceStore() = default;
  // Sorted.
  virtual QCoro::Task<QStringList> listInstalledIds() = 0;
  virtual QCoro::Task<bool> isInstalled(QString voiceId) = 0;
  // True once playback started.
  virtual QCoro::Task<bool> speak(QString voiceId, QString text) = 0;
  virtual QCoro::Task<> stop() = 0;
};
