#pragma once

// The page of an open conversation: the header (or, while messages are
// being selected, the selection bar), the pinned message, the spinner of an
// older page, the message list (only the rows on screen are laid out and
// painted), the scroll-to-bottom button, and a slot for the composer under
// it. A call page can stand in for all of it; back then minimises the call.

#include "features/messages/domain/message_area.h"
#include "features/messages/presentation/controller/chat_thread_host.h"

#include "core/design_system/halvix_focus.h"
#include "core/runtime/clock.h"
#include "features/messages/presentation/widgets/swipe_to_reply.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class HalvixSpinner;
class QLabel;
class QMouseEvent;
class QListView;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class ChatScrollFabController;
class ChatScrollToBottomFab;
class PinnedMessageBanner;
class ThreadHeaderBar;
class ThreadListModel;
class ThreadRowDelegate;
class ThreadRowWidgets;

class ChatThreadScreen : public QWidget, public HalvixFocusOrder {
  Q_OBJECT
public:
  static constexpr const char* route = "/dashboard/messages/thread";
  static constexpr int fabRightPx = 16;
  static constexpr int fabBottomPx = 98;

  explicit ChatThreadScreen(ChatThreadHost host, QWidget* parent = nullptr);
  ~ChatThreadScreen() override;

  // The page of the thread route; its argument "host" is a ChatThreadHost.
  static void registerRoute();

  // The composer under the list (the screen takes ownership).
  void setComposer(QWidget* composer);
  QWidget* composer() const { return m_composer; }
  // A call page shown in place of the thread; back minimises it. Null gives the thread back.
  void setCallPage(QWidget* page, std::function<void()> minimise);

  void setSelectionMode(bool on);
  bool selectionMode() const;
  // Selection mode with `row` as the only selected one.
  void enterSelection(const QVariantMap& row);
  // Paints the rows again (a voice note started or stopped).
  void repaintRows();
  // The selected rows, oldest first.
  QVariantList selectedRows() const;

  // Brings a message into view (a pinned banner, a reply quote, search).
  void scrollToMessage(const QString& id);
  bool isNearBottom() const;
  ThreadListModel* model() const { return m_model; }
  ThreadRowDelegate* delegate() const { return m_delegate; }
  QListView* list() const { return m_list; }
  // Reads the peer's presence and typing again.
  void refreshHeader();
  // Handles the back action: minimises a call page, leaves the selection, or closes the thread.
  void back();

  // Top to bottom as the page shows it: the header (or the selection bar),
  // the pinned message, the list and the controls of its rows on screen,
  // the button down to the newest, and the composer in its own order. A
  // call page in its place has its own.
  QList<QWidget*> focusOrder() const override;

protected:
  // Along focusOrder(), then what the app's layers show over every page (a
  // screened call's card, a notice), and round again.
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void renderThread();
  // A sideways drag on a bubble toward a reply; true when the event was the swipe's.
  bool followSwipe(QMouseEvent* event);
  void startEntrances(const QStringList& keys);
  void stepEntrances();
  void renderChrome();
  void placeFab();
  // Rows fewer than fill the list stand at its bottom, by the composer.
  void standRowsAtBottom();
  // Shows the call page in place of the thread while the host says a call holds it.
  void followCall();
  void scrollToBottom(bool animated);
  void onScroll();
  void onListClicked(const QModelIndex& index);
  void onContextMenu(const QPoint& pos);
  void retranslate();
  QWidget* makeRowBody(const MessageArea::Row& row, QWidget* parent);
  // An attachment's bubble takes its message's changed row (a recorded copy,
  // upload progress) in place, so a clip or note playing in it goes on.
  bool refitRowBody(QWidget* body, const MessageArea::Row& row);

  ChatThreadHost m_host;
  QStackedLayout* m_pages = nullptr;
  QWidget* m_threadPage = nullptr;
  QPointer<QWidget> m_callPage;
  std::function<void()> m_minimiseCall;
  QStackedLayout* m_top = nullptr;
  ThreadHeaderBar* m_header = nullptr;
  QWidget* m_selectionBar = nullptr;
  QToolButton* m_selectionCancel = nullptr;
  QLabel* m_selectionCount = nullptr;
  QPushButton* m_copy = nullptr;
  QPushButton* m_forward = nullptr;
  QPushButton* m_star = nullptr;
  QPushButton* m_delete = nullptr;
  PinnedMessageBanner* m_pinned = nullptr;
  QString m_pinnedId;
  QVariantMap m_pinnedRow;
  HalvixSpinner* m_olderSpinner = nullptr;
  QListView* m_list = nullptr;
  QLabel* m_empty = nullptr;
  ThreadListModel* m_model = nullptr;
  ThreadRowDelegate* m_delegate = nullptr;
  ThreadRowWidgets* m_rowWidgets = nullptr;
  ChatScrollFabController* m_fabState = nullptr;
  ChatScrollToBottomFab* m_fab = nullptr;
  QString m_newestKey;
  struct Swipe {
    QVariantMap row;
    QString key;
    bool mine = false;
    bool claimed = false;
    QPointF pressAt, lastAt;
    SwipeReplyTrack track;
  };
  std::optional<Swipe> m_swipe;
  QHash<QString, qint64> m_entranceStart;
  ClockTimer m_entranceTicks;
  QVBoxLayout* m_bottom = nullptr;
  QPointer<QWidget> m_composer;
  std::unique_ptr<MessageArea::AutoScroll> m_autoScroll;
  MessageArea::Combiner m_combiner;
  QPoint m_lastPointer;
  bool m_renderQueued = false;
  quint64 m_renderedRevision = ~quint64(0);
  quint64 m_renderedGeneration = ~quint64(0);
  bool m_renderedLoaded = false;  // the last render had the opening's history
};
