#pragma once

// The live input level of a running recording: one reading in dBFS at a
// steady pace, and a failure when the level can no longer be read (the
// recording itself goes on). Emitted on the UI thread only.

#include <QObject>

class AudioLevelStream : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

Q_SIGNALS:
  void level(double dbfs);
  void failed();
};
