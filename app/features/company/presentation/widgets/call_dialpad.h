#pragma once

// A telephone keypad with its key tones. In a company's dial section it
// shows the number being typed, a call key and a backspace key and hands
// the number over when the call key is pressed; in a running company call
// it reports each key (sent on as a digit) and shows no number and no call
// key. Each key's tone (the two frequencies of its row and column) is made
// once and played on the "dialpadTone" player; a new key cuts the last.

#include "core/design_system/halvix_accessible.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AudioClipPlayer;
class QLabel;

class CallDialpad : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* playerId = "dialpadTone";
  static constexpr int toneSamples = 1280;
  static constexpr int toneRate = 8000;

  struct Options {
    std::function<void(const QString& key)> onDigit;
    // Without it there is no call key.
    std::function<void(const QString& number)> onCall;
    bool showNumber = true;
    QString callLabel;
    bool callEnabled = true;
  };

  explicit CallDialpad(Options options, QWidget* parent = nullptr);
  ~CallDialpad() override;

  const QString& number() const { return m_number; }
  void press(const QString& key);
  void backspace();
  // The call key's number handed over.
  void call();
  bool callKeyEnabled() const;
  // Switches the call key on or off (it stays off while nothing is typed).
  void setCallEnabled(bool enabled);
  bool backspaceEnabled() const { return !m_number.isEmpty(); }
  // How many tones were made (each key once).
  int tonesBuilt() const { return m_tonesBuilt; }

  // Low and high frequencies of a key, none for a key without a tone.
  static std::optional<std::pair<int, int>> dtmfFrequencies(const QString& key);
  // 160 ms of the two frequencies, faded in and out over 5 ms, in a WAV clip.
  static QByteArray buildDtmfWav(int low, int high);

private:
  void playTone(const QString& key);
  void refresh();

  Options m_options;
  QString m_number;
  QHash<QString, QByteArray> m_tones;
  int m_tonesBuilt = 0;
  std::unique_ptr<AudioClipPlayer> m_player;
  QWidget* m_display = nullptr;
  QWidget* m_callKey = nullptr;
  QWidget* m_backspaceKey = nullptr;
};
