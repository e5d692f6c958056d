#pragma once

// The live bodies of the rows on screen: attachments, albums and texts with
// markup, links or spoilers are widgets laid over the painted bubbles. Only
// rows on screen and a screen either side have one; a widget is made again
// when its row changes, unless it takes the changed row in place, and its
// size lays its row out again.

#include "features/messages/domain/message_area.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QListView;
class ThreadListModel;
class ThreadRowDelegate;

class ThreadRowWidgets : public QObject {
  Q_OBJECT
public:
  // Makes the body of a row, a child of `parent`.
  using Factory = std::function<QWidget*(const MessageArea::Row& row, QWidget* parent)>;
  // Gives a body the changed row of its message; false when it must be made again.
  using Refit = std::function<bool(QWidget* body, const MessageArea::Row& row)>;

  static constexpr int keptOffscreen = 40;

  ThreadRowWidgets(QListView* list, ThreadListModel* model, ThreadRowDelegate* delegate, Factory make,
                   Refit refit = {});

  // Places the bodies of the rows near the screen (soon after, at most once a frame).
  void schedule();
  void syncNow();
  QWidget* widgetFor(const QString& key) const { return m_widgets.value(key).widget; }
  int count() const { return int(m_widgets.size()); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Entry {
    QPointer<QWidget> widget;
    size_t signature = 0;  // of the row it was made from
    quint64 lastSeen = 0;
  };
  QSize measure(QWidget* widget, int bodyWidth) const;

  QListView* m_list;
  // Kept apart from the list: while the list is taken down its bodies still
  // send events here, and the list may no longer be asked for its viewport.
  QWidget* m_viewport;
  ThreadListModel* m_model;
  ThreadRowDelegate* m_delegate;
  Factory m_make;
  Refit m_refit;
  QHash<QString, Entry> m_widgets;
  quint64 m_pass = 0;
  bool m_scheduled = false;
};
