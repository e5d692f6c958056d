#pragma once

// The call surface of the Messages screen: over its content, the one-to-one
// console or the group view while a call is live and not minimised, else the
// incoming-call page while it may show; and the panels the calls open (the
// voice-or-video choice, the page after an unanswered call, the people to
// add). It only shows the call surface controller's state.

#include "core/runtime/clock.h"
#include "features/messages/presentation/controller/call_surface_controller.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <functional>

class CallsTabController;
class MessagesHomeController;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The black page of a ringing call: the caller's circle, name and line, and
// the decline and answer pills.
class IncomingCallPage : public QWidget {
  Q_OBJECT
public:
  IncomingCallPage(const CallSurfaceController::Incoming& incoming, int screenWidth, std::function<void()> onAnswer,
                   std::function<void()> onDecline, QWidget* parent = nullptr);
};

// "Call Dana": how to call, in a card; closes with whether to call with video
// (false for a voice call), or with nothing.
class CallTypePanel : public QWidget {
  Q_OBJECT
public:
  CallTypePanel(const QString& name, std::function<void(const QVariant&)> close, QWidget* parent = nullptr);
};

// The people who may join the call, ticked in order; always dark.
class AddPeoplePanel : public QWidget {
  Q_OBJECT
public:
  AddPeoplePanel(QList<std::pair<QString, QString>> candidates, std::function<void(const QVariant&)> close,
                 QWidget* parent = nullptr);
  const QStringList& selection() const { return m_selection; }
  void toggle(const QString& userId);

private:
  void render();
  // Hides the surface; `keysHere` when the keys were with the call.
  void leave(bool keysHere);
  QStringList m_selection;
  QPushButton* m_add = nullptr;
  QList<QPair<QString, QCheckBox*>> m_boxes;
};

class CallSurfaceView : public QWidget {
  Q_OBJECT
public:
  // How long a call that ended keeps its area: a click meant for its
  // controls (End call, a moment after the far side hung up) lands on
  // nothing rather than on the conversation beneath.
  static constexpr Millis clickGuard{700};

  explicit CallSurfaceView(CallSurfaceController* controller, QWidget* parent);
  // The surface over `screen`, with the inbox's people and the calls tab's
  // reload and row taps; `recordNote` records a voice or video note for a
  // person whose conversation is open and sends it.
  using NoteRecorder = std::function<QCoro::Task<>(QString peerId, bool video)>;
  static CallSurfaceView* attach(QWidget* screen, MessagesHomeController* inbox, CallsTabController* callsTab,
                                 NoteRecorder recordNote = {});

  CallSurfaceController& controller() { return *m_controller; }
  // Opens the voice-or-video choice for a person and places the call chosen.
  void showCallTypeDialog(const QString& peerId, const QString& fallbackName);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Back (Escape, the back key or the mouse's back button) minimises a live call.
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // A live call coming into sight on the page on top (a conversation's
  // page, when the picture-in-picture is opened again) is the call's page:
  // no other page is opened to show it.
  void showEvent(QShowEvent* event) override;

private:
  void render();
  // Hides the surface; `keysHere` when the keys were with the call.
  void leave(bool keysHere);
  bool minimizeOnBack();
  // A call that starts while pages cover this screen (one that does not
  // show the call itself, as a group's info) brings this screen back to the
  // top, where the call shows.
  void uncover();
  void uncoverNow();

  QPointer<CallSurfaceController> m_controller;
  QVBoxLayout* m_layout = nullptr;
  QWidget* m_page = nullptr;
  QPointer<QWidget> m_keysBefore;
  bool m_rebuildConsole = false;
  bool m_liveCallShown = false;
  ClockTimer m_clickGuard;  // while it runs, the ended call's area takes the clicks
};
