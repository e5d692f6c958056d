#pragma once

// The keyboard on a list or grid of rows: the arrow keys move the current
// row (the view's own), Enter and Space open it, and focus that arrives puts
// the current row on the first row shown (or the last, for a conversation
// read from its end), so the user always sees where the keyboard is. A
// move key at the list's edge says the current row again.

#include <QModelIndex>
#include <QObject>

#include <functional>

class QAbstractItemView;
class QPainter;
class QStyleOptionViewItem;

class HalvixListKeys final : public QObject {
public:
  enum class Start { firstShown, lastShown };
  // Owned by `view`.
  static HalvixListKeys* attach(QAbstractItemView* view, std::function<void(const QModelIndex&)> open,
                                Start start = Start::firstShown);

  // The keys of `view`, when it has them.
  static HalvixListKeys* of(const QAbstractItemView* view);
  // What Enter on `index` does.
  void open(const QModelIndex& index) const {
    if (m_open && index.isValid()) m_open(index);
  }

  // The ring a delegate draws around the current row while its view has the keyboard.
  static void paintCurrent(QPainter* painter, const QStyleOptionViewItem& option, qreal radius = 10);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  HalvixListKeys(QAbstractItemView* view, std::function<void(const QModelIndex&)> open, Start start);
  void showCurrent();
  // Tells a reader which row is current, as a move to it does.
  void sayCurrent() const;

  QAbstractItemView* m_view;
  std::function<void(const QModelIndex&)> m_open;
  Start m_start;
};
