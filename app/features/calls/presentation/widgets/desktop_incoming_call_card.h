#pragma once

// The card of a ringing call at the bottom right of the window: the brand
// line, the caller's picture (or monogram) in a ring that pulses, the
// caller's name above "Incoming video call" or "Incoming voice call", and
// Decline, Accept and, for one-to-one calls, "Let AI answer". It fades in
// sliding down over 320 ms. The locked call surface shows it too.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CallElidedLabel;
class CallEntrance;
class CallPulse;
class DesktopCallButton;
class QGraphicsOpacityEffect;
class QLabel;

// The caller's picture, from an https address only, in a circle of radius
// 24; the monogram (the first letter of the name, "?" without one) while it
// loads (under a progress ring) or when there is none or it fails.
class BrandedCallAvatar : public QWidget {
  Q_OBJECT
public:
  static constexpr int radius = 24;
  explicit BrandedCallAvatar(QWidget* parent = nullptr);
  void setCaller(const QString& label, const std::optional<QString>& pictureUrl);

  QString monogram() const { return m_monogram; }
  bool showsPicture() const { return !m_picture.isNull(); }
  bool isLoading() const { return m_loading; }
  static QString monogramFor(const QString& label);
  // Trimmed, a URL whose scheme is https.
  static bool isUsablePictureUrl(const std::optional<QString>& url);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString m_monogram;
  QString m_url;
  QImage m_picture;
  bool m_loading = false;
  quint64 m_load = 0;
};

class DesktopIncomingCallCard : public QWidget {
  Q_OBJECT
public:
  static constexpr int cardWidth = 360;
  // Room for the soft shadow around the panel.
  static constexpr int shadowMargin = 14;
  static constexpr int entranceMs = 320;
  static constexpr int slideFrom = 16;

  struct Actions {
    std::function<void()> accept, decline;
    // None: no "Let AI answer" (group invites).
    std::function<void()> letAiAnswer;
  };

  DesktopIncomingCallCard(CallPulse* pulse, QWidget* parent = nullptr);
  void setCall(const QString& callerLabel, const std::optional<QString>& pictureUrl, bool video, Actions actions);
  // Plays the entrance from the start.
  void enter();
  // 0 … 1 of the entrance; the card is this opaque and 16 × (1 − it) px above its place.
  qreal entrance() const;

  QString shownLabel() const;
  QString statusLine() const;
  bool isVideo() const { return m_video; }
  bool hasLetAiAnswer() const;
  // Whether "Let AI answer" has a row of its own (its label is too long for a third).
  bool hasLetAiAnswerRow() const;
  BrandedCallAvatar* avatar() const { return m_avatar; }
  // The ring's opacity now: 0.30 … 0.75 with the pulse.
  qreal ringOpacity() const;
  // Whether the ring moves now: while the call rings and the card shows.
  bool pulses() const;

Q_SIGNALS:
  // Every step of the entrance: whoever places the card moves it.
  void entranceStep();

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void restyle();
  void placeActions();

  QPointer<CallPulse> m_pulse;
  class QGridLayout* m_actionGrid = nullptr;
  CallEntrance* m_entrance = nullptr;
  // Only while the entrance plays: a widget under an effect, even a
  // disabled one, repaints with everything beneath it.
  QPointer<QGraphicsOpacityEffect> m_fade;
  QWidget* m_panel = nullptr;
  QWidget* m_ring = nullptr;
  BrandedCallAvatar* m_avatar = nullptr;
  QLabel* m_brandMark = nullptr;
  CallElidedLabel* m_brand = nullptr;
  CallElidedLabel* m_name = nullptr;
  QLabel* m_kindIcon = nullptr;
  CallElidedLabel* m_status = nullptr;
  DesktopCallButton* m_decline = nullptr;
  DesktopCallButton* m_accept = nullptr;
  DesktopCallButton* m_letAi = nullptr;
  Actions m_actions;
  bool m_video = false;
};
