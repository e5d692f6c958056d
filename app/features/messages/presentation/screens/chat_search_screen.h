#pragma once

// The message search page, over the messages stored on this computer: the
// query field, the kind chips, in a conversation the sender chips and the
// hit navigator, the picked day's chip, then the matching people and the
// message hits. Choosing one closes the page with a ChatSearchResult.

#include "features/messages/presentation/screens/chat_search_controller.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class HalvixChip;
class HalvixSpinner;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

class ChatSearchScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* screenName = "ChatSearchScreen";
  // Tiles built with a new result; the rest follow as the list is scrolled.
  static constexpr int firstTiles = 16;
  static constexpr int moreTiles = 24;
  // The day picker, which tests answer in place of the dialog.
  using PickDay = std::function<QCoro::Task<std::optional<QDate>>(QWidget* context, QDate first, QDate last, QDate initial)>;

  explicit ChatSearchScreen(ChatSearchController::Options options, QWidget* parent = nullptr);
  ~ChatSearchScreen() override;

  // The page of the "ChatSearchScreen" target; its input is a ChatSearchHandoff.
  static void registerRoute();
  static void setPickDay(PickDay pick);

  ChatSearchController* controller() const { return m_controller; }
  // The tile of a hit position, while the list shows it.
  QWidget* tileAt(int position) const { return m_tiles.value(position); }
  QScrollArea* list() const { return m_scroll; }

protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void render();
  void rebuildList();
  // Builds the hit tiles up to `position` (the list grows as it is scrolled).
  void buildTilesUpTo(int position);
  void buildHitTile(int position);
  void revealCurrent(int position);
  void pickDay();
  void finish(const ChatSearchResult& result);
  QWidget* buildFilterRow();
  QWidget* buildSenderRow();

  ChatSearchController* m_controller = nullptr;
  QLineEdit* m_field = nullptr;
  QToolButton* m_clear = nullptr;
  QMap<ChatSearchFilter, HalvixChip*> m_filterChips;
  QWidget* m_senderRow = nullptr;
  QMap<ChatSearchSender, HalvixChip*> m_senderChips;
  QWidget* m_dayChip = nullptr;
  QLabel* m_dayText = nullptr;
  QWidget* m_navigator = nullptr;
  QLabel* m_counter = nullptr;
  QToolButton* m_prev = nullptr;
  QToolButton* m_next = nullptr;
  QStackedLayout* m_body = nullptr;
  HalvixSpinner* m_spinner = nullptr;
  QWidget* m_empty = nullptr;
  QWidget* m_idle = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_listPage = nullptr;
  QHash<int, QWidget*> m_tiles;
  QVBoxLayout* m_listLayout = nullptr;
  QWidget* m_listContent = nullptr;
  int m_insertAt = 0;  // where the next tile goes, before the closing note
  int m_builtTiles = 0;
  quint64 m_builtRevision = ~quint64(0);
  int m_paintedCurrent = -2;
  bool m_focused = false;
};
