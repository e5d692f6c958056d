#pragma once

// Keyboard focus shared by every screen: the ring drawn around the control
// the keyboard is on, the first control of a page, Tab kept inside a panel,
// and arrow keys across a row or column of controls.

#include <QList>
#include <QPointer>
#include <QWidget>

namespace HalvixFocus {
// Whether `w` can take the keyboard now by Tab: shown, enabled, tabbable.
bool canTake(const QWidget* w);
// The first control of `root` in Tab order, or null.
QWidget* first(QWidget* root);
// Puts the keyboard on the first control of `root`, unless it is already
// inside it; false when `root` has none.
bool enter(QWidget* root);
// The same once `root`'s new controls have shown (a page or tab just built
// shows its parts when the event loop turns), trying for a few turns, and
// for some seconds more while the keyboard is with nobody else.
void enterWhenShown(QWidget* root);
// Moves the keyboard to the next (or previous) control inside `container`,
// wrapping at the ends, so Tab never leaves it; false when it holds none.
bool cycleWithin(QWidget* container, bool next);
// The same over `controls` in the order given (those that cannot take the
// keyboard now are passed over); false when the keyboard is on none of them.
bool cycleAmong(QList<QWidget*> controls, bool next);
// Moves the keyboard `step` controls along the row or column of `from`: the
// controls of its kind that share its nearest ancestor marked with
// markArrowScope.
bool moveAlong(QWidget* from, int step);
void markArrowScope(QWidget* scope);
// The widgets under `root` that can take focus at all, in the order of the
// page (depth first, each container's children in the order they were put in).
QList<QWidget*> controlsIn(QWidget* root);
// Makes Tab visit `order` one after another.
void chain(const QList<QWidget*>& order);
// The controls under `root` that can take the keyboard now, in the order
// of the window's Tab chain (as chain() left it).
QList<QWidget*> inTabOrder(QWidget* root);
// The Tab order of the page shown under `root`: its own (HalvixFocusOrder)
// when it has one, else the order its controls were made in.
QList<QWidget*> pageOrder(QWidget* root);
}  // namespace HalvixFocus

// A page whose Tab order is not the order its controls were made in (the
// live parts of a list's rows, a composer that leads with its field) gives
// it here, so Tab coming back from the app's layers follows it too.
class HalvixFocusOrder {
public:
  virtual ~HalvixFocusOrder() = default;
  // The page's controls in Tab order; those that cannot take the keyboard now may be among them.
  virtual QList<QWidget*> focusOrder() const = 0;
};

// Keeps the keyboard on the same control across a rebuild of `root` (a
// language or theme change that makes a screen anew): the control of the
// same object name gets it back when this goes, if the keyboard was in
// `root`, even where Qt passed it on when the old control was hidden.
class HalvixFocusKeeper {
public:
  explicit HalvixFocusKeeper(QWidget* root);
  ~HalvixFocusKeeper();
  HalvixFocusKeeper(const HalvixFocusKeeper&) = delete;
  HalvixFocusKeeper& operator=(const HalvixFocusKeeper&) = delete;

private:
  QPointer<QWidget> m_root;
  QPointer<QWidget> m_focused;
  QString m_name;
  bool m_had = false;
};

// The ring around the control that has the keyboard, drawn by one widget
// laid over it (so the controls' own children cannot cover it). Shown for
// focus that came from the keyboard or from a page change, not from a click.
class HalvixFocusRing final : public QWidget {
public:
  // Called for every focus change (the accessibility filter does).
  static void focusMoved(QWidget* now, Qt::FocusReason reason);
  // The ring in effect and the control it surrounds; null when none shows.
  static HalvixFocusRing* current();
  QWidget* target() const { return m_target; }
  // A control whose corners are rounder than the ring guesses sets this
  // property to its radius.
  static constexpr const char* radiusProperty = "halvixFocusRadius";
  // A widget that holds the keyboard only to hear a screen's own keys (Back
  // on a whole screen), not a control, sets this property to true: no ring
  // goes round it.
  static constexpr const char* keysOnlyProperty = "halvixKeysOnly";

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  HalvixFocusRing();
  void follow(QWidget* target);
  void place();
  QPointer<QWidget> m_target;
};
