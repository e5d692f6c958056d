#pragma once

// The call over the app lock, at the bottom right of the window: the
// ringing call's card (always as a voice call, without "Let AI answer") or
// the running call's card (mute, hang up), a note when answering failed,
// and that the app stays locked. Nothing shows without a call. Answering
// from here never unlocks anything.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class CallElidedLabel;
class CallManager;
class CallPulse;
class CallRoundButton;
class DesktopIncomingCallCard;
class QLabel;
class QVBoxLayout;

class LockedInCallCard : public QWidget {
  Q_OBJECT
public:
  static constexpr int cardWidth = 360;
  // As the ringing card's, so that both line up with the notes.
  static constexpr int shadowMargin = 14;

  explicit LockedInCallCard(QWidget* parent = nullptr);
  void setCall(const QString& peerLabel, const QString& status, int elapsedSeconds, bool muted);
  // 04:07 below an hour, 1:02:03 from one; a negative count reads as 0.
  static QString formatElapsed(int seconds);

  QString peerLine() const;
  QString secondLine() const;
  CallRoundButton* muteButton() const { return m_mute; }
  CallRoundButton* hangUpButton() const { return m_hangUp; }

Q_SIGNALS:
  void muteToggled();
  void hangUp();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void restyle();

  QLabel* m_badge = nullptr;
  CallElidedLabel* m_peer = nullptr;
  CallElidedLabel* m_second = nullptr;
  CallRoundButton* m_mute = nullptr;
  CallRoundButton* m_hangUp = nullptr;
  bool m_muted = false;
};

// A rounded pill with an icon and a text that wraps: an alert or a quiet note.
class LockedCallNote : public QWidget {
  Q_OBJECT
public:
  enum class Tone { alert, muted };
  LockedCallNote(const QString& text, Tone tone, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const;
  Tone tone() const { return m_tone; }
  // As wide as its text up to 360, as high as the text wraps to.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void restyle();
  QLabel* m_icon = nullptr;
  QLabel* m_text = nullptr;
  Tone m_tone;
};

class LockedCallSurfaceView : public QWidget {
  Q_OBJECT
public:
  static constexpr int edgeInset = 20;
  enum class Error { micDenied, answerFailed };

  explicit LockedCallSurfaceView(QWidget* parent = nullptr);
  ~LockedCallSurfaceView() override;
  // Makes the locked call surface this view.
  static void install();

  bool isAnswering() const { return m_answering; }
  const std::optional<Error>& error() const { return m_error; }
  DesktopIncomingCallCard* incomingCard() const;
  LockedInCallCard* inCallCard() const;
  LockedCallNote* errorNote() const;
  LockedCallNote* lockedNote() const;

  QCoro::Task<> answer();
  void decline();
  void hangUp();
  // True when the microphone may be used; a platform that cannot tell grants.
  static QCoro::Task<bool> ensureMic();

  QSize sizeHint() const override;

private:
  void rebuild();

  QPointer<CallManager> m_calls;
  CallPulse* m_pulse = nullptr;
  QVBoxLayout* m_column = nullptr;
  QPointer<DesktopIncomingCallCard> m_incoming;
  QPointer<LockedInCallCard> m_inCall;
  QPointer<LockedCallNote> m_errorNote;
  QPointer<LockedCallNote> m_lockedNote;
  bool m_answering = false;
  std::optional<Error> m_error;
};
