#pragma once

// A small snack bar at the bottom of its window, floating over the pages
// at the foot of the part they lie in (they keep their place under it): one
// message at a time, replaced by the next.

#include "core/runtime/clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

struct SnackBarAction {
  QString label;
  std::function<void()> onPressed;
};

class InWindowMessenger : public QWidget {
  Q_OBJECT
public:
  // Lays itself over `window`'s bottom edge and follows its size.
  explicit InWindowMessenger(QWidget* window);

  // Replaces whatever is shown. Without an action it hides after `duration`;
  // with one it stays until dismissed or used, unless `timed`: then it too
  // hides after `duration`.
  void showMessage(const QString& text, const std::optional<SnackBarAction>& action, Millis duration, bool timed = false);
  void removeAll();

  bool isShowing() const { return m_showing; }
  QString text() const;
  Millis duration() const { return m_duration; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Its buttons follow the page's controls on the Tab way, and lead back.
  bool focusNextPrevChild(bool next) override;

private:
  void ensureBuilt();
  void place();

  QPointer<QWidget> m_area;
  std::function<void()> m_follow;

  QLabel* m_text = nullptr;
  QPushButton* m_action = nullptr;
  QPushButton* m_dismiss = nullptr;
  std::optional<SnackBarAction> m_current;
  ClockTimer m_hideTimer;
  Millis m_duration{0};
  bool m_showing = false;
};
