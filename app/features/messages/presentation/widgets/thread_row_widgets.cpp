/*
 * Keeps live widgets lined up with the rows of a list view. Scrolling, model changes, resizes and
 * layout requests all lead to schedule(), which folds them into one syncNow() on a later turn of
 * the event loop. That pass walks the rows near the screen, makes or refits a body for each row
 * that needs one, tells the delegate the measured size, and places the body where the delegate
 * says. When a size changed, the list is laid out again and another pass is queued, so the cycle
 * ends once the sizes hold still.
 */
#include "features/messages/presentation/widgets/thread_row_widgets.h"

#include "features/messages/data/dm_message_merge.h"
#include "features/messages/presentation/widgets/thread_list_model.h"
#include "features/messages/presentation/widgets/thread_row_delegate.h"

#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Hashes the row's data as compact JSON. QJsonObject keeps its keys sorted, so equal data gives
// equal text. Fields outside row.data do not count as a change.
size_t signatureOf(const MessageArea::Row& row) {
  return qHash(QJsonDocument(QJsonObject::fromVariantMap(row.data.toMap())).toJson(QJsonDocument::Compact));
}

}  // namespace

ThreadRowWidgets::ThreadRowWidgets(QListView* list, ThreadListModel* model, ThreadRowDelegate* delegate, Factory make,
                                   Refit refit)
    : QObject(list),
      m_list(list),
      m_viewport(list->viewport()),
      m_model(model),
      m_delegate(delegate),
      m_make(std::move(make)),
      m_refit(std::move(refit)) {
  m_viewport->installEventFilter(this);
  connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ThreadRowWidgets::schedule);
  connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ThreadRowWidgets::schedule);
  connect(model, &QAbstractItemModel::modelReset, this, &ThreadRowWidgets::schedule);
  connect(model, &QAbstractItemModel::dataChanged, this, &ThreadRowWidgets::schedule);
}

void ThreadRowWidgets::schedule() {
  if (m_scheduled) return;
  // Cleared before syncNow() runs, so a schedule() made during the pass queues a new pass instead
  // of being swallowed.
  m_scheduled = true;
  QTimer::singleShot(0, this, [this] {
    m_scheduled = false;
    syncNow();
  });
}

bool ThreadRowWidgets::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_viewport && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
    schedule();
  else if (event->type() == QEvent::LayoutRequest)
    schedule();  // a body asks for another size (a link preview arrived)
  return QObject::eventFilter(watched, event);
}

QSize ThreadRowWidgets::measure(QWidget* widget, int bodyWidth) const {
  if (widget->hasHeightForWidth()) {
    // The height is asked for at the full body width even when the returned width is narrower: a
    // hint of 180 in a body of 300 gives 180 by heightForWidth(300). The lower bound of 1 covers a
    // widget without a valid hint.
    const int natural = std::min(bodyWidth, std::max(1, widget->sizeHint().width()));
    return QSize(natural, widget->heightForWidth(bodyWidth));
  }
  const QSize hint = widget->sizeHint().expandedTo(widget->minimumSize());
  return QSize(std::min(bodyWidth, hint.width()), hint.height());
}

void ThreadRowWidgets::syncNow() {
  QWidget* viewport = m_list->viewport();
  const int height = viewport->height();
  // One screen above, the screen itself and one below: a viewport 600 high covers y from -600 to
  // 1199.
  const QRect near(0, -height, viewport->width(), 3 * height);
  ++m_pass;
  bool relayout = false;
  // Rows near the screen: the first one at the top, then down until past the margin.
  const QModelIndex first = m_list->indexAt(QPoint(viewport->width() / 2, 0));
  // No row under that point, as in an empty list, starts the walk at row 0.
  int start = first.isValid() ? first.row() : 0;
  // Step back over the screen above.
  while (start > 0 && m_list->visualRect(m_model->index(start - 1)).bottom() >= near.top()) --start;
  for (int i = start; i < m_model->count(); ++i) {
    const QModelIndex index = m_model->index(i);
    const QRect rowRect = m_list->visualRect(index);
    if (!rowRect.isValid() || rowRect.top() > near.bottom()) break;
    const MessageArea::Row& row = m_model->rowAt(i);
    if (ThreadRowDelegate::liveOf(row) == ThreadRowDelegate::Live::none) continue;
    // The key the combiner gave it, which a row keeps across its echo.
    const QString key = row.key.isEmpty() ? dmMessageKey(row.data) : row.key;
    // Rows without a key would all share one entry, so they get no body.
    if (key.isEmpty()) continue;
    Entry& entry = m_widgets[key];
    const size_t signature = signatureOf(row);
    // Refitting is tried first, as it keeps the widget. Only a refused or absent refit leads to a
    // new one.
    if (entry.widget && entry.signature != signature && m_refit && m_refit(entry.widget, row)) {
      entry.signature = signature;
    } else if (!entry.widget || entry.signature != signature) {
      delete entry.widget;
      entry.widget = m_make ? m_make(row, viewport) : nullptr;
      entry.signature = signature;
      // Without a body the entry stays unstamped, so the factory is asked again on the next pass.
      if (!entry.widget) continue;
      entry.widget->installEventFilter(this);
    }
    entry.lastSeen = m_pass;
    const int bodyWidth = m_delegate->bodyWidthFor(row, rowRect.width());
    // The size goes in before liveRect() is asked, so the target can take it into account.
    if (m_delegate->setLiveSize(key, bodyWidth, measure(entry.widget, bodyWidth))) relayout = true;
    const QRect target = m_delegate->liveRect(rowRect, index);
    if (target.isNull()) {
      entry.widget->hide();
      continue;
    }
    if (entry.widget->geometry() != target) entry.widget->setGeometry(target);
    entry.widget->show();
  }
  // Widgets of rows far away are hidden, and beyond a few dozen dropped.
  std::vector<std::pair<quint64, QString>> away;
  for (auto it = m_widgets.begin(); it != m_widgets.end(); ++it) {
    if (it->lastSeen == m_pass) continue;
    if (it->widget) it->widget->hide();
    away.emplace_back(it->lastSeen, it.key());
  }
  if (int(away.size()) > keptOffscreen) {
    std::sort(away.begin(), away.end());
    // Sorted by last pass, oldest first. With 45 away, the first 5 go and 40 stay. Removal waits
    // until the walk over the hash is done, so its iterator stays valid.
    for (size_t i = 0; i + keptOffscreen < away.size(); ++i) {
      delete m_widgets.value(away[i].second).widget;
      m_widgets.remove(away[i].second);
    }
  }
  if (relayout) {
    // The rows around new sizes are laid out again, then the bodies placed on them.
    m_list->doItemsLayout();
    schedule();
  }
}
