#pragma once

// Everything the open direct conversation does beyond showing its rows:
// the senders of texts, attachments and voice notes, the hub's live events,
// deletions and the selection's bulk actions, the message menu and its
// actions, and voice playback. It lives beside the Messages screen, opens
// and closes with the thread controller, and hands the thread page its
// composer and the functions of its host.

#include "features/messages/data/forward_payload.h"
#include "features/messages/data/media_send_request.h"
#include "features/messages/data/message_menu_rules.h"
#include "features/messages/presentation/controller/chat_thread_host.h"
#include "features/messages/presentation/controller/controller_thread_rows.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ChatThreadActions;
class ChatThreadController;
class ChatThreadScreen;
class DmAttachmentSender;
class DmLiveEvents;
class DmMessageDeletion;
class DmSendController;
class DmVoiceSender;
class MessagesHomeController;
class ThreadVoicePlayback;

class ChatThreadSession : public QObject {
  Q_OBJECT
public:
  using ChooseTargets = std::function<QCoro::Task<std::optional<QList<ForwardTarget>>>(QWidget* context, int count)>;

  // `screen` is the Messages screen: dialogs and sheets open over its window.
  ChatThreadSession(MessagesHomeController* inbox, ChatThreadController* thread, QWidget* screen);
  ~ChatThreadSession() override;

  // The host's composer, menu, selection, voice and retry functions.
  void fillHost(ChatThreadHost& host);
  // The sheet that picks where messages are forwarded.
  void setChooseTargets(ChooseTargets choose) { m_chooseTargets = std::move(choose); }

  // The menu's entries for a row, in order.
  QList<MessageMenuAction> menuActionsFor(const QVariantMap& row) const;
  QCoro::Task<> perform(MessageMenuAction action, QVariantMap row);
  QCoro::Task<> toggleReaction(QVariantMap row, QString emoji);
  QCoro::Task<> deleteSelected(QVariantList rows);
  QCoro::Task<> starSelected(QVariantList rows);
  // A tap on a failed own row sends it again by its kind.
  void retry(const QVariantMap& row);
  QCoro::Task<> attach();

  bool isReady() const { return static_cast<bool>(m_send); }
  DmSendController* send() const { return m_send.get(); }
  DmVoiceSender* voice() const { return m_voice.get(); }
  DmAttachmentSender* attachments() const { return m_attachments.get(); }
  DmMessageDeletion* deletion() const { return m_deletion.get(); }
  DmLiveEvents* live() const { return m_live.get(); }
  ChatThreadActions* actions() const { return m_actions.get(); }
  ThreadVoicePlayback* voicePlayback() const { return m_playback.get(); }
  OpenThreadRows& rows() { return m_rows; }

private:
  // The inbox's row of `peer` shows its newest message again: the open
  // thread's, else the store's; a store without any of its messages drops
  // the row unless `keepWhenEmpty`.
  void refreshPreview(const QString& peer, bool keepWhenEmpty);
  void ensureStarted();
  void onOpened(const QString& peer);
  void onClosed();
  void openMenu(const QVariantMap& row, QPoint globalPos);
  void show(const QString& text) const;
  QString myName() const;
  QString peerName() const;
  QWidget* context() const;
  void setLocalPath(QVariantMap row, std::optional<QString> path);
  void copyWholeMessage(const QVariantMap& row);
  void deleteDownloadedCopy(const QVariantMap& row);
  QCoro::Task<> saveAttachment(QVariantMap row);
  QCoro::Task<> confirmAndDelete(QVariantMap row);
  QCoro::Task<> openMediaComposer(QList<MediaSendItem> items, bool mayAddMore);
  QCoro::Task<QList<MediaSendItem>> pickMoreImages();
  void showVoiceAlert(const QString& sender);
  void selectForDeletion(const QVariantList& rows);
  void leaveSelection();

  QPointer<MessagesHomeController> m_inbox;
  QPointer<ChatThreadController> m_thread;
  QPointer<QWidget> m_screen;
  QPointer<ChatThreadScreen> m_page;
  ControllerThreadRows m_rows;
  QString m_userId;
  std::unique_ptr<DmSendController> m_send;
  std::unique_ptr<DmAttachmentSender> m_attachments;
  std::unique_ptr<DmVoiceSender> m_voice;
  std::unique_ptr<DmMessageDeletion> m_deletion;
  std::unique_ptr<DmLiveEvents> m_live;
  std::unique_ptr<ChatThreadActions> m_actions;
  std::unique_ptr<ThreadVoicePlayback> m_playback;
  ChooseTargets m_chooseTargets;
};
