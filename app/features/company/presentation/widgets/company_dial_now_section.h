#pragma once

// A live voice call from the company page: a keypad to type a Halvix user
// id on, then, while the call runs, mute, loudspeaker, an in-call keypad
// that sends tones, hang-up, the call's status line and its duration. The
// call itself is the account's call manager's: the section keeps nothing
// of it but a busy flag while a call is being started, and reads the rest
// from the manager whenever it changes. No name is given to the callee and
// nothing is written to the call log.

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_ink.h"
#include "core/services/session/account_calls.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CallDialpad;
class CallManager;
class CompanyInCallControls;
class QLabel;
class QVBoxLayout;

// A round 56 × 56 control with its label under it; without an action it
// is disabled and drawn faded.
class CompanyCallControlButton : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  CompanyCallControlButton(QString asset, QString label, std::function<void()> action,
                           std::optional<QColor> background = std::nullopt,
                           std::optional<QColor> foreground = std::nullopt, QWidget* parent = nullptr);
  void set(QString asset, QString label, std::function<void()> action);
  QString label() const { return m_label; }
  QString asset() const { return m_asset; }
  bool hasAction() const { return static_cast<bool>(m_action); }
  static constexpr int kCircle = 56;
  static constexpr qreal kDisabledOpacity = 0.45;

  HalvixAccessibleState accessibleState() const override { return {QAccessible::Button, m_label}; }
  void accessibleActivate() override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QRectF circle() const;

  QString m_asset;
  QString m_label;
  std::function<void()> m_action;
  std::optional<QColor> m_background;
  std::optional<QColor> m_foreground;
  HalvixInk m_ink{this};
};

// Mute, loudspeaker, keypad and hang-up of the running call, and its duration.
class CompanyInCallControls : public QWidget {
  Q_OBJECT
public:
  CompanyInCallControls(CallManager* manager, std::function<void()> hangUp, QWidget* parent = nullptr);
  // Reads the manager again; `duration` is shown when not empty.
  void refresh(const QString& duration);
  CompanyCallControlButton* mute() const { return m_mute; }
  CompanyCallControlButton* speaker() const { return m_speaker; }
  CompanyCallControlButton* keypad() const { return m_keypad; }
  CompanyCallControlButton* hangUp() const { return m_hangUp; }
  // The keypad sheet: each key pressed goes out at once as a tone.
  QCoro::Task<> showKeypad();
  QCoro::Task<> toggleSpeaker();

private:
  QPointer<CallManager> m_manager;
  std::function<void()> m_hangUpAction;
  QString m_shownDuration;
  CompanyCallControlButton* m_mute;
  CompanyCallControlButton* m_speaker;
  CompanyCallControlButton* m_keypad;
  CompanyCallControlButton* m_hangUp;
  QLabel* m_duration;
};

class CompanyDialNowSection : public QWidget {
  Q_OBJECT
public:
  // The account's call manager unless another is given.
  explicit CompanyDialNowSection(CallManager* manager = nullptr, QWidget* parent = nullptr);
  ~CompanyDialNowSection() override;

  // MM:SS below an hour, else HH:MM:SS.
  static QString formatDuration(int seconds);
  // Calling, connecting or in a call.
  static bool isActive(CallPhase phase);

  bool isBusy() const { return m_busy; }
  // A voice call to the typed user id, trimmed; nothing while one is being
  // started here or a call is active.
  QCoro::Task<> dial(QString number);
  // Ends the call; a failure to do so changes nothing here.
  QCoro::Task<> hangUp();

  // The keypad while no call is active, else null.
  CallDialpad* dialpad() const { return m_dialpad; }
  // The in-call controls while a call is active, else null.
  CompanyInCallControls* controls() const { return m_controls; }
  QString statusText() const;

protected:
  // Typing goes onto the keypad: a user id is more than digits.
  void keyPressEvent(QKeyEvent* event) override;

private:
  void refresh();

  QPointer<CallManager> m_manager;
  bool m_busy = false;
  QLabel* m_status;
  QVBoxLayout* m_body;
  CallDialpad* m_dialpad = nullptr;
  CompanyInCallControls* m_controls = nullptr;
};
