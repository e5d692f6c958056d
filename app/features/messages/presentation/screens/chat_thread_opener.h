#pragma once

// Joins the Messages screen to its open conversation: a conversation opened
// in the inbox opens in the thread controller and pushes the thread page
// (in every layout), a reconnect or a return to the foreground catches the
// thread up, closing the conversation pops the page and popping the page
// closes the conversation. It builds the page's host: the name, the eight
// entries of the conversation menu, the calls, and the session's composer,
// message menu and selection actions.

#include "features/messages/presentation/controller/chat_thread_controller.h"
#include "features/messages/presentation/controller/chat_thread_host.h"
#include "features/messages/presentation/controller/thread_call_host.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CallSurfaceView;
class CallsTabController;
class ChangeNotifier;
class ChatThreadScreen;
class ChatThreadSession;
class MessagesHomeController;

class ChatThreadOpener : public QObject {
  Q_OBJECT
public:
  // `screen` is the Messages screen whose navigator shows the page.
  ChatThreadOpener(MessagesHomeController* inbox, QWidget* screen);

  ChatThreadController* thread() const { return m_thread; }
  ChatThreadSession* session() const { return m_session; }
  ChatThreadHost host() const;
  // The screen's calls: the page a running call shows in place of the
  // thread, and the voice-or-video choice and deletion of call records.
  void setCalls(CallSurfaceView* surface, CallsTabController* callsTab);
  // The same calls for another conversation's page (a group's).
  std::shared_ptr<ThreadCallHost> callHost() const;
  // The Messages screen's starred list, which the menu's "View starred" shows.
  void setOpenStarred(std::function<void()> open) { m_openStarred = std::move(open); }
  // The sheet of the person the conversation is with: picture, name, e-mail and presence.
  void showProfile() const;
  // The selected rows' texts, oldest first, one per line.
  static QString copyText(const QVariantList& rows);

private:
  void pushPage();
  void dismissPage();
  void show(const QString& text) const;
  // A screen of its own above the thread; `then` runs once it is closed.
  void openPlaceholder(const QString& route, std::function<void()> then = {}) const;
  // The search of this conversation; a chosen hit scrolls the thread to it.
  void openSearch() const;
  // What this conversation shared; a chosen item scrolls the thread to it.
  void openSharedMedia() const;
  // Pushes the named screen with `input`; `then` runs when it closes.
  void openPage(const QString& screen, const QString& route, const QVariant& input, std::function<void()> then) const;

  QPointer<MessagesHomeController> m_inbox;
  QPointer<QWidget> m_screen;
  ChatThreadController* m_thread;
  ChatThreadSession* m_session;
  QPointer<CallSurfaceView> m_callSurface;
  QPointer<CallsTabController> m_callsTab;
  ChangeNotifier* m_callChanged;
  std::function<void()> m_openStarred;
  mutable QPointer<ChatThreadScreen> m_page;
};
