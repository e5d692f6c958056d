/*
 * Returns the settings with noteCapture set to test.
 */
#include "demo_voice_notes.h"

QJsonObject withDemoNoteSettings(QJsonObject settings) {
  settings.insert("noteCapture", "test");
  return settings;
}
