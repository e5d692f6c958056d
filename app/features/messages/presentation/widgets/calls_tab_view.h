#pragma once

// The calls tab: recent AI calls above the call history, one row per call
// (avatar, direction arrow, name, start and length, a voice or video
// button), the search that a pull reveals once the list is long, a pull
// further that reloads, a swipe towards the start or the row menu deleting a
// call. It only shows the controller's state and passes on what is chosen.

#include "features/messages/presentation/controller/calls_tab_controller.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class MessagesHomeController;
class HalvixSearchField;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;

class CallLogListModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { nameRole = Qt::UserRole + 1, subtitleRole, outgoingRole, videoRole, answeredRole, pictureRole };
  struct Row {
    QString name, subtitle, picture;
    bool outgoing = false, video = false, answered = false;
  };
  using QAbstractListModel::QAbstractListModel;
  void setRows(QList<Row> rows);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

private:
  QList<Row> m_rows;
};

class CallLogRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int rowHeight = 60;
  explicit CallLogRowDelegate(QListView* view);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The row being swiped and how far (towards the start, in px).
  void setSwipe(int row, int distance);

private:
  QListView* m_view;
  int m_swipeRow = -1;
  int m_swipeDistance = 0;
};

class CallsTabView : public QWidget {
  Q_OBJECT
public:
  static constexpr int aiCallLimit = 20;
  // A swipe past this share of the row's width deletes it.
  static constexpr double swipeShare = 0.35;
  // A press held this long opens the row menu.
  static constexpr Millis longPressDelay{500};
  static constexpr int searchFadeMs = 220;

  explicit CallsTabView(CallsTabController* controller, QWidget* parent = nullptr);
  // The tab of the Messages screen: its controller (owned by the view) with
  // the inbox's people, previews and snack bar, started at once.
  static CallsTabView* forInbox(MessagesHomeController* inbox, QWidget* parent = nullptr);
  // That controller alone, owned by `owner` and started: the history feeds
  // the inbox's previews from the start, and the tab can be made when it is
  // first shown.
  static CallsTabController* inboxController(MessagesHomeController* inbox, QObject* owner);

  CallsTabController& controller() { return *m_controller; }
  QListView* list() const { return m_list; }
  CallLogListModel* model() const { return m_model; }
  // The row menu as it would open for `row` (its one entry deletes the call).
  QList<QAction*> rowMenuActions(int row, QObject* owner);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void render();
  void restyle();
  void pull(int px);
  void showRowMenu(int row, const QPoint& globalPos);
  void deleteRow(int row);

  QPointer<CallsTabController> m_controller;
  QStackedWidget* m_pages = nullptr;
  QLabel* m_empty = nullptr;
  HalvixSearchField* m_search = nullptr;
  QStackedWidget* m_listPages = nullptr;
  QListView* m_list = nullptr;
  CallLogListModel* m_model = nullptr;
  CallLogRowDelegate* m_delegate = nullptr;
  QLabel* m_noMatch = nullptr;
  QList<CallHistoryLog> m_shown;
  int m_wheelPull = 0;
  ClockTimer m_wheelIdle;
  ClockTimer m_longPress;
  std::optional<QPoint> m_pressAt;
  int m_pressRow = -1;
  bool m_dragged = false;
};
