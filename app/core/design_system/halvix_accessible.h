#pragma once

// What a custom-painted control tells assistive technology: its role, name,
// state and default action, read live from the control. A control inherits
// HalvixAccessibleControl next to QWidget (and declares Q_OBJECT, so Qt asks
// for it by its own class name before the generic widget one).

#include <QAccessible>
#include <QColor>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

class QAbstractItemView;
class QPainter;
class QPainterPath;
class QWidget;

struct HalvixAccessibleState {
  QAccessible::Role role = QAccessible::Button;
  QString name;
  QString description;
  bool checkable = false;
  bool checked = false;
  bool pressed = false;
  bool busy = false;
  bool selected = false;
  bool expandable = false;
  bool expanded = false;
  // Parts only: a heading or a divider between rows is not a stop.
  bool focusable = true;
  // A control that holds a value in a range (a slider): the value, the
  // range and the words a reader says for the value.
  bool hasValue = false;
  double value = 0;
  double minimum = 0;
  double maximum = 0;
  QString valueText;
};

// A link inside a control's or a part's text, which a reader offers as a
// link object of its own.
struct HalvixAccessibleLink {
  QString name;  // the link's words
  QRect rect;    // in the widget's coordinates; empty when it is not shown
  std::function<void()> open;
  // A painted button among a row's parts (Copy, Regenerate) is read as one.
  QAccessible::Role role = QAccessible::Link;
};

class HalvixAccessibleControl {
public:
  virtual ~HalvixAccessibleControl();
  virtual HalvixAccessibleState accessibleState() const = 0;
  // The default action (press or toggle): what a click, Space or Enter does.
  virtual void accessibleActivate() = 0;
  // False for a control that leaves its keyboard focus ring to the shared
  // ring (HalvixFocusRing) instead of drawing one of its own.
  virtual bool drawsOwnFocusRing() const { return true; }
  // The links in the control's text, in reading order.
  virtual QList<HalvixAccessibleLink> accessibleLinks() const { return {}; }
  // A reader sets the value of a control that has one, as a drag would.
  virtual void accessibleSetValue(double value) { (void)value; }
};

// A widget that paints several controls of its own (the parts of a list's
// rows): each part reaches assistive technology as a child with its role,
// name and state, the one with the keyboard reported focused, and the
// reader's default action goes where the keyboard's would.
class HalvixAccessibleParts {
public:
  virtual ~HalvixAccessibleParts();
  virtual QAccessible::Role partsRole() const { return QAccessible::List; }
  // The widget's name when it has none of its own.
  virtual QString partsName() const { return {}; }
  virtual int partCount() const = 0;
  virtual HalvixAccessibleState partState(int index) const = 0;
  // In the widget's coordinates; empty for a part scrolled out of view.
  virtual QRect partRect(int index) const = 0;
  virtual void activatePart(int index) = 0;
  // The part the keyboard is on, or -1.
  virtual int focusedPart() const = 0;
  // The links in the part's text, in reading order.
  virtual QList<HalvixAccessibleLink> partLinks(int index) const {
    (void)index;
    return {};
  }
  // Widgets read after the parts (a list's viewport with the widgets its
  // rows hold).
  virtual QList<QWidget*> partsWidgets() const { return {}; }
};

// Every announcement as it is made: the live region tells assistive
// technology; a caption or a log may listen here too. Owned by the app root.
class HalvixAnnouncer final : public QObject {
  Q_OBJECT
  friend class AppRoot;
public:
  static HalvixAnnouncer& instance();

Q_SIGNALS:
  void announced(const QString& text);

private:
  HalvixAnnouncer() = default;
};

namespace HalvixAccessibility {
// Installs the interface factory, the shared focus ring and the naming of
// icon-only controls by their tooltip; once per process, from any control.
void install();
// Makes a surface that acts on a click (a card, a picture, a row) a
// control: it takes the keyboard, Enter and Space click it, and a reader
// gets it as a button named `name` (else by the texts it shows).
void pressedByClick(QWidget* surface, const QString& name = {});
// Tells assistive technology that the state of `control` changed.
void notifyStateChanged(QWidget* control);
// Tells it that the name of `control` changed.
void notifyNameChanged(QWidget* control);
// Tells it that the keyboard moved to the `index`th part of `widget`, or
// that the part's state changed.
void notifyPartFocused(QWidget* widget, int index);
void notifyPartChanged(QWidget* widget, int index);
// The links of each row of `view` (an item view the design reads as a list).
void setRowLinks(QAbstractItemView* view, std::function<QList<HalvixAccessibleLink>(const QModelIndex&)> links);

// The keyboard focus ring every design draws on a focused control: a 2-pixel
// line along `shape`, which the control gives 1 pixel inside its bounds (a
// widget cannot paint outside them).
void paintFocusRing(QPainter& painter, const QPainterPath& shape, const QColor& color);

// Says `text` to assistive technology without moving the focus (a polite
// live region): new messages, replies, snack bars. `near` picks the window.
void announce(QWidget* near, const QString& text);
// The object that carries the announcements of `window`'s, made on first use.
QWidget* liveRegion(QWidget* window);
}  // namespace HalvixAccessibility
