#pragma once

// The switch of the wake word: a tool button showing whether "Hey Qov" is
// listened for, toggling the mute switch when pressed and following it when
// it changes elsewhere.

#include <QToolButton>

class WakeWordMuteButton final : public QToolButton {
  Q_OBJECT
public:
  static constexpr const char* objectNameText = "wake-word-mute-toggle";

  explicit WakeWordMuteButton(int iconSize = 22, QWidget* parent = nullptr);

  bool showsMuted() const { return m_shownMuted; }

protected:
  void changeEvent(QEvent* event) override;

private:
  void refresh();

  int m_iconSize;
  bool m_shownMuted = true;
};
