#pragma once

// What the thread page is given by the messages screen that opens it: the
// open conversation's controller, who is signed in, the name and menu of
// the header, the calls, the call records of the conversation and the
// selection's actions. The page owns none of it.

#include "features/messages/presentation/controller/chat_thread_controller.h"
#include "core/runtime/value_notifier.h"
#include "features/messages/presentation/widgets/thread_header_bar.h"

#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class ChatThreadScreen;

struct ChatThreadHost {
  QPointer<ChatThreadController> thread;
  QString myUserId;
  std::function<QString()> displayName;
  std::function<QList<ThreadMenuEntry>()> menuActions;
  // The peer's presence or typing line under the name, and the online dot.
  std::function<ChatThreadSubtitle()> subtitle;
  std::function<bool()> peerOnline;
  // A tap on the avatar and name: the person's sheet.
  std::function<void()> onOpenProfile;
  // The pinned banner's close button on the pinned row.
  std::function<void(QVariantMap row)> onUnpin;
  std::function<void()> onVoiceCall;
  std::function<void()> onVideoCall;
  // The call records to lay among the messages (the call history's entries).
  std::function<QList<QVariantMap>()> callLogs;
  // The selected rows, oldest first.
  std::function<void(QVariantList rows)> onCopySelected;
  std::function<void(QVariantList rows)> onForwardSelected;
  std::function<void(QVariantList rows)> onStarSelected;
  std::function<void(QVariantList rows)> onDeleteSelected;
  // A row's context menu asked for at a global position.
  std::function<void(QVariantMap row, QPoint globalPos)> onMessageMenu;
  // A tap on one of a row's reaction chips.
  std::function<void(QVariantMap row, QString emoji)> onReact;
  // The composer under the list, made once for the page.
  std::function<QWidget*(QWidget* parent)> makeComposer;
  // The page tells who shows the thread (menus, selection, repaints).
  std::function<void(ChatThreadScreen* page)> attachScreen;
  // A voice note's play button, and whether the note of a row key plays.
  std::function<void(QVariantMap row)> onVoicePlay;
  std::function<bool(const QString& key)> isVoicePlaying;
  // A tap on an own row that failed to send.
  std::function<void(QVariantMap row)> onRetry;
  // An attachment's upload cancelled from its bubble.
  std::function<void(QVariantMap row)> onCancelUpload;
  // A copy of a row's attachment found or downloaded on this computer.
  std::function<void(QVariantMap row, QString path)> onLocalPath;
  // What a media viewer offers for a row: show it in the chat, reply, delete.
  std::function<void(QVariantMap row)> onReply;
  std::function<void(QVariantMap row)> onDeleteNow;
  // A tap on a call record calls that person again; its menu deletes the record.
  std::function<void(QVariantMap call)> onCallRecord;
  std::function<void(QVariantMap call, QPoint globalPos)> onCallRecordMenu;
  // While a call runs, its page stands in for the whole thread: `callChanged`
  // tells the page to look again, `callHoldsThread` whether a call holds it
  // now, `makeCallPage` builds that page and `onMinimizeCall` is back on it.
  QPointer<ChangeNotifier> callChanged;
  std::function<bool()> callHoldsThread;
  std::function<QWidget*()> makeCallPage;
  std::function<void()> onMinimizeCall;
};

// How the thread route carries its host.
Q_DECLARE_METATYPE(std::shared_ptr<ChatThreadHost>)
