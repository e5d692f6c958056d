/*
 * Makes painted and click-only widgets readable to assistive technology and usable from the
 * keyboard. A factory registered with QAccessible picks an interface by a widget's property and
 * base classes, and that interface asks the widget again on each query, so answers follow its
 * present state. Painted parts and links have no QObject: their interfaces are made on first
 * request and deleted by the interface that lists them. An application-wide event filter adds
 * names from tooltips, key presses and the focus ring. install() sets up both; the notify methods
 * and a live region in each announcing window tell readers about changes.
 */
#include "core/design_system/halvix_accessible.h"

#include "core/design_system/halvix_accessible_views.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_texts.h"
#include "core/runtime/service_owner.h"
#include "l10n/keys/common.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

HalvixAccessibleControl::~HalvixAccessibleControl() = default;
HalvixAccessibleParts::~HalvixAccessibleParts() = default;

namespace {

// The state bits a control reports beyond what its widget shows.
void addStateOf(QAccessible::State& st, const HalvixAccessibleState& s) {
  st.checkable = s.checkable;
  // A checked flag on a control that isn't checkable is dropped.
  st.checked = s.checkable && s.checked;
  st.pressed = s.pressed;
  st.busy = s.busy;
  st.selected = s.selected;
  st.expandable = s.expandable;
  st.expanded = s.expandable && s.expanded;
  // Derived, not supplied: expandable with expanded false reports collapsed, while a control that
  // can't expand gets neither bit and so isn't read as a closed one.
  st.collapsed = s.expandable && !s.expanded;
}

// A link in a control's or a part's text: a child without an object of its
// own, read live from what the owner lists.
class LinkInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  using Links = std::function<QList<HalvixAccessibleLink>()>;
  // The parent is kept as an id, not a pointer, so looking it up after the parent interface is
  // deleted gives null instead of a dangling address.
  LinkInterface(QWidget* widget, QAccessible::Id parent, Links links, int index)
      : m_widget(widget), m_parent(parent), m_links(std::move(links)), m_index(index) {}

  // Checked against the live list each time. If a text goes from three links to one, the
  // interfaces at 1 and 2 stay registered but turn invalid, and they work again when the list
  // grows back.
  bool isValid() const override { return m_widget && m_index < m_links().size(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_widget ? m_widget->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::accessibleInterface(m_parent); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    return isValid() && t == QAccessible::Name ? link().name : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = link().rect;
    // Link rectangles are in the widget's coordinates, readers expect screen ones. An empty
    // rectangle stays empty, and state() reports the same link as offscreen.
    return r.isEmpty() ? QRect() : QRect(m_widget->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return isValid() ? link().role : QAccessible::Link; }
  QAccessible::State state() const override {
    QAccessible::State st;
    if (!isValid()) {
      st.invalid = true;
      return st;
    }
    st.invisible = !m_widget->isVisible();
    st.offscreen = link().rect.isEmpty();
    st.disabled = !m_widget->isEnabled();
    return st;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name != pressAction() || !isValid() || !m_widget->isEnabled()) return;
    // The link is a copy, so its callback stays alive while it runs even if opening it changes the
    // owner's list.
    if (const HalvixAccessibleLink l = link(); l.open) l.open();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  // Has no bounds check of its own; callers test isValid() first.
  HalvixAccessibleLink link() const { return m_links().at(m_index); }
  QPointer<QWidget> m_widget;
  QAccessible::Id m_parent;
  Links m_links;
  int m_index;
};

// The link children of one owner, made as they are first asked for.
class LinkChildren {
public:
  ~LinkChildren() {
    // Registering gave the interfaces to Qt's cache, so they are removed by id and not with
    // delete.
    for (QAccessible::Id id : m_ids) QAccessible::deleteAccessibleInterface(id);
  }
  QAccessibleInterface* at(QWidget* widget, const QAccessibleInterface* owner, const LinkInterface::Links& links,
                           int index) const {
    // Fills the gap up to the wanted index, so that a position in m_ids equals the link's index.
    // Asking for link 2 first makes 0, 1 and 2. Entries are not removed when the list shrinks;
    // callers check the current size before they come here.
    while (int(m_ids.size()) <= index) {
      auto* link = new LinkInterface(widget, QAccessible::uniqueId(const_cast<QAccessibleInterface*>(owner)), links,
                                     int(m_ids.size()));
      m_ids.push_back(QAccessible::registerAccessibleInterface(link));
    }
    return QAccessible::accessibleInterface(m_ids[size_t(index)]);
  }
  int indexOf(const QAccessibleInterface* child) const {
    for (size_t i = 0; i < m_ids.size(); ++i)
      if (QAccessible::accessibleInterface(m_ids[i]) == child) return int(i);
    return -1;
  }

private:
  // Mutable because the const child() of the owners fills it on demand.
  mutable std::vector<QAccessible::Id> m_ids;
};

// Reads a widget that implements HalvixAccessibleControl. m_control is the same object as
// widget(), seen through its other base, so each answer comes from a fresh accessibleState().
class HalvixAccessibleInterface final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
  HalvixAccessibleInterface(QWidget* widget, HalvixAccessibleControl* control)
      : QAccessibleWidget(widget, control->accessibleState().role), m_control(control) {}

  // Asked anew, since the role given to the base constructor is fixed while a control's role may
  // change with its state.
  QAccessible::Role role() const override { return m_control->accessibleState().role; }

  QString text(QAccessible::Text t) const override {
    const HalvixAccessibleState s = m_control->accessibleState();
    if (t == QAccessible::Name) {
      // A name set on the widget itself wins over the one the control works out.
      const QString own = widget()->accessibleName();
      return own.isEmpty() ? s.name : own;
    }
    // An empty description falls through to the base class, which offers the widget's own
    // description or its tooltip.
    if (t == QAccessible::Description && !s.description.isEmpty()) return s.description;
    if (t == QAccessible::Value && s.hasValue) return s.valueText;
    return QAccessibleWidget::text(t);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Offered only while the control holds a value; otherwise a reader could present a plain
    // button as something adjustable.
    if (type == QAccessible::ValueInterface && m_control->accessibleState().hasValue)
      return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // The value of a control that holds one.
  QVariant currentValue() const override { return m_control->accessibleState().value; }
  void setCurrentValue(const QVariant& value) override {
    // Readers can ask for a change at any time, so the disabled state has to be checked here. A
    // variant that isn't numeric arrives as 0.
    if (widget()->isEnabled()) m_control->accessibleSetValue(value.toDouble());
  }
  QVariant maximumValue() const override { return m_control->accessibleState().maximum; }
  QVariant minimumValue() const override { return m_control->accessibleState().minimum; }
  // An invalid variant tells the reader that no step size is given.
  QVariant minimumStepSize() const override { return QVariant(); }

  QAccessible::State state() const override {
    QAccessible::State st = QAccessibleWidget::state();
    const HalvixAccessibleState s = m_control->accessibleState();
    addStateOf(st, s);
    if (s.role == QAccessible::PageTab || s.role == QAccessible::ListItem) st.selectable = true;
    return st;
  }

  QStringList actionNames() const override {
    const HalvixAccessibleState s = m_control->accessibleState();
    // Text, pictures and groups are read, not pressed.
    const bool reads = s.role == QAccessible::StaticText || s.role == QAccessible::Grouping ||
                       s.role == QAccessible::Graphic || s.role == QAccessible::Notification;
    // A checkable control with one of these roles still gets its toggle action below.
    if (reads && !s.checkable) return QAccessibleWidget::actionNames();
    const bool toggles = s.checkable;
    // The control's own action comes first and the base's follow without repeats: a checkable
    // control whose base offers only focus lists toggle, then set focus.
    QStringList names = {toggles ? toggleAction() : pressAction()};
    for (const QString& n : QAccessibleWidget::actionNames())
      if (!names.contains(n)) names << n;
    return names;
  }

  void doAction(const QString& name) override {
    if (!widget()->isEnabled()) return;
    // Press and toggle do the same thing, whichever of the two actionNames() listed.
    if (name == pressAction() || name == toggleAction()) {
      m_control->accessibleActivate();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

  // The control's own widgets, then the links of its text.
  int childCount() const override { return QAccessibleWidget::childCount() + int(m_control->accessibleLinks().size()); }
  QAccessibleInterface* child(int index) const override {
    // Widgets take the first indexes and links the rest. With two child widgets and three links, 0
    // and 1 are widgets, 2 to 4 are links 0 to 2, and 5 gives null.
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    if (index - widgets >= m_control->accessibleLinks().size()) return nullptr;
    // The stored callback captures the control and not this interface, because each link keeps its
    // own copy of it.
    HalvixAccessibleControl* control = m_control;
    return m_links.at(widget(), this, [control] { return control->accessibleLinks(); }, index - widgets);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // Links are looked up first, as they have no object the base class could find them by; what
    // isn't a link is left to the base.
    const int link = m_links.indexOf(child);
    return link >= 0 ? QAccessibleWidget::childCount() + link : QAccessibleWidget::indexOfChild(child);
  }

private:
  HalvixAccessibleControl* m_control;
  LinkChildren m_links;
};

// One painted part: a child without an object of its own.
class PartInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  PartInterface(QWidget* widget, HalvixAccessibleParts* parts, int index)
      : m_widget(widget), m_parts(parts), m_index(index) {}

  // Valid only while the widget lives and still has this many parts. The widget is tested first,
  // because m_parts is a plain pointer that can belong to it.
  bool isValid() const override { return m_widget && m_index < m_parts->partCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_widget ? m_widget->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_widget); }
  // The links of the part's text.
  QAccessibleInterface* child(int index) const override {
    if (!isValid() || index < 0 || index >= m_parts->partLinks(m_index).size()) return nullptr;
    HalvixAccessibleParts* parts = m_parts;
    const int at = m_index;
    // Captures the parts and the index by value, so the links are read for this part each time
    // without going through this interface.
    return m_links.at(m_widget, this, [parts, at] { return parts->partLinks(at); }, index);
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  int childCount() const override { return isValid() ? int(m_parts->partLinks(m_index).size()) : 0; }
  int indexOfChild(const QAccessibleInterface* child) const override { return m_links.indexOf(child); }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    const HalvixAccessibleState s = m_parts->partState(m_index);
    if (t == QAccessible::Name) return s.name;
    if (t == QAccessible::Description) return s.description;
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = m_parts->partRect(m_index);
    return r.isEmpty() ? QRect() : QRect(m_widget->mapToGlobal(r.topLeft()), r.size());
  }
  // Parts are asked only after isValid(), since an index past partCount() would reach the owner
  // otherwise.
  QAccessible::Role role() const override { return isValid() ? m_parts->partState(m_index).role : QAccessible::NoRole; }
  QAccessible::State state() const override {
    QAccessible::State st;
    if (!isValid()) {
      st.invalid = true;
      return st;
    }
    const HalvixAccessibleState s = m_parts->partState(m_index);
    addStateOf(st, s);
    st.focusable = s.focusable;
    // Only a focusable list item or tab counts as selectable; the same roles used for plain text
    // rows don't.
    st.selectable = s.focusable && (s.role == QAccessible::ListItem || s.role == QAccessible::PageTab);
    // Two conditions make a part focused: the widget has the keyboard, and it names this part as
    // its current one. The widget alone having focus would mark no particular part.
    st.focused = m_widget->hasFocus() && m_parts->focusedPart() == m_index;
    st.disabled = !m_widget->isEnabled();
    st.offscreen = m_parts->partRect(m_index).isEmpty();
    st.invisible = !m_widget->isVisible();
    return st;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override {
    // A part offers one action, named by whether it can be checked; doAction() accepts either
    // name.
    return {isValid() && m_parts->partState(m_index).checkable ? toggleAction() : pressAction()};
  }
  void doAction(const QString& name) override {
    if (isValid() && m_widget->isEnabled() && (name == pressAction() || name == toggleAction())) m_parts->activatePart(m_index);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  QPointer<QWidget> m_widget;
  HalvixAccessibleParts* m_parts;
  int m_index;
  LinkChildren m_links;
};

// The widget holding the parts; its own child widgets (scroll bars, a
// viewport) say nothing and stay out of the tree.
class PartsInterface final : public QAccessibleWidget {
public:
  PartsInterface(QWidget* widget, HalvixAccessibleParts* parts)
      : QAccessibleWidget(widget, parts->partsRole()), m_parts(parts) {}
  // For a widget of Qt's whose parts are read through `parts`, kept here.
  PartsInterface(QWidget* widget, std::unique_ptr<HalvixAccessibleParts> parts)
      : PartsInterface(widget, parts.get()) {
    // The delegated constructor has already stored the raw pointer. Moving the unique_ptr doesn't
    // move the object, so m_parts stays right and now lives as long as this interface.
    m_owned = std::move(parts);
  }
  ~PartsInterface() override {
    // The part interfaces are in Qt's cache and have to go with their list, as nothing else here
    // deletes them.
    for (QAccessible::Id id : m_children) QAccessible::deleteAccessibleInterface(id);
  }
  QAccessible::Role role() const override { return m_parts->partsRole(); }
  QString text(QAccessible::Text t) const override {
    // A name set on the widget goes before the name its parts supply.
    const QString own = QAccessibleWidget::text(t);
    return t == QAccessible::Name && own.isEmpty() ? m_parts->partsName() : own;
  }
  // The parts, then the widgets that come after them.
  int childCount() const override { return m_parts->partCount() + int(m_parts->partsWidgets().size()); }
  QAccessibleInterface* child(int index) const override {
    const int parts = m_parts->partCount();
    if (index >= parts) {
      // Indexes after the parts belong to widgets: with five parts and two widgets, 5 and 6 are
      // widgets 0 and 1, and 7 gives null.
      const QList<QWidget*> widgets = m_parts->partsWidgets();
      return index - parts < widgets.size() ? QAccessible::queryAccessibleInterface(widgets.at(index - parts)) : nullptr;
    }
    if (index < 0) return nullptr;
    // Makes every part up to the index, so that the position in m_children is the part's number.
    // Parts keep their interface when the count drops and are reused when it rises.
    while (int(m_children.size()) <= index) {
      auto* part = new PartInterface(widget(), m_parts, int(m_children.size()));
      m_children.push_back(QAccessible::registerAccessibleInterface(part));
    }
    return QAccessible::accessibleInterface(m_children[size_t(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const int parts = m_parts->partCount();
    // Parts have no object, so a child with one can only be a widget listed after them. The type
    // is checked before the static_cast.
    if (QObject* o = child ? child->object() : nullptr) {
      const int at = o->isWidgetType() ? int(m_parts->partsWidgets().indexOf(static_cast<QWidget*>(o))) : -1;
      return at >= 0 ? parts + at : -1;
    }
    // Stops at the current part count. If eight interfaces were made and five parts remain,
    // indexes 5 to 7 now belong to the widgets or to nothing.
    for (size_t i = 0; i < m_children.size() && int(i) < parts; ++i)
      if (QAccessible::accessibleInterface(m_children[i]) == child) return int(i);
    return -1;
  }
  QAccessibleInterface* focusChild() const override {
    const int at = m_parts->focusedPart();
    return widget()->hasFocus() && at >= 0 ? child(at) : nullptr;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    // Where rectangles overlap, the part with the lowest index is taken.
    for (int i = 0; i < m_parts->partCount(); ++i)
      if (m_parts->partRect(i).contains(local)) return child(i);
    return nullptr;
  }

private:
  HalvixAccessibleParts* m_parts;
  std::unique_ptr<HalvixAccessibleParts> m_owned;
  mutable std::vector<QAccessible::Id> m_children;
};

// A field's own icon (its clear button, a search glyph), named by what it
// does, else by the field it belongs to, whenever it is read.
class FieldIconInterface final : public QAccessibleWidget {
public:
  // The factory passes only Qt's line edit icon buttons here, which is what the casts to
  // QToolButton below rely on.
  explicit FieldIconInterface(QToolButton* icon) : QAccessibleWidget(icon, QAccessible::Button) {}
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    auto* icon = static_cast<QToolButton*>(widget());
    if (!icon->accessibleName().isEmpty()) return icon->accessibleName();
    const QAction* action = icon->defaultAction();
    if (action && !action->text().isEmpty()) return action->text();
    // This is the object name Qt gives a line edit's built-in clear action. It is tested before
    // the tooltip so that the clear button is named in the catalogue's language.
    if (action && action->objectName() == QLatin1String("_q_qlineeditclearaction"))
      return HalvixTexts::current().text(tx::commonClear);
    if (action && !action->toolTip().isEmpty()) return action->toolTip();
    auto* field = qobject_cast<QLineEdit*>(icon->parentWidget());
    if (!field) return {};
    // The last resort is the field: an icon without any text of its own, in a field whose
    // placeholder is "Search", is read as "Search".
    return field->accessibleName().isEmpty() ? field->placeholderText() : field->accessibleName();
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && widget()->isEnabled()) static_cast<QToolButton*>(widget())->click();
  }
};

// Key of the dynamic property that marks a click surface. pressedByClick() of HalvixAccessibility
// sets it; the factory and the event filter read it.
constexpr const char* pressedByClickProperty = "halvixPressedByClick";

bool pressedByClick(const QObject* w) { return w->property(pressedByClickProperty).toBool(); }

// What the widget does on a click, from the keyboard or a reader: a left
// click in its middle, handled by the widget's own mouse code.
void clickMiddle(QWidget* w) {
  if (!w->isEnabled()) return;
  // The press may delete the widget, for example when it closes a page, so the release is sent
  // only if the widget is still there.
  const QPointer<QWidget> alive(w);
  // Taken as a QRectF, a 40 by 20 widget has its middle at (20, 10); the integer QRect would give
  // (19, 9).
  const QPointF at = QRectF(w->rect()).center();
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  if (!alive) return;
  // In a release the button is the one that changed, while the set of buttons still held is
  // already empty.
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// A surface that acts on a click (a card, a row, a picture) read as the
// button it is: named by its own name, else by the texts it shows, else by
// its tooltip.
class PressedByClickInterface final : public QAccessibleWidget {
public:
  explicit PressedByClickInterface(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
    // What it shows: its labels' texts, and the names of the painted texts in it.
    QStringList shown;
    for (const QWidget* part : widget()->findChildren<QWidget*>()) {
      // Hidden children are passed over, and so are those that take focus, because a reader meets
      // them as controls of their own.
      if (!part->isVisibleTo(widget()) || part->focusPolicy() != Qt::NoFocus) continue;
      const auto* label = qobject_cast<const QLabel*>(part);
      // The text of a label set to rich text would be read with its markup, so such a label counts
      // by its accessible name, like a painted widget. Repeats are dropped below: labels "Report",
      // "Report" and "3 MB" give "Report, 3 MB".
      const QString said = label && label->textFormat() != Qt::RichText ? label->text().trimmed() : part->accessibleName().trimmed();
      if (!said.isEmpty() && !shown.contains(said)) shown << said;
    }
    if (!shown.isEmpty()) return shown.join(QStringLiteral(", "));
    if (!widget()->toolTip().isEmpty()) return widget()->toolTip();
    // A part of something named (a picture's open area, a video's play mark) goes by its name.
    for (const QWidget* up = widget()->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
      if (!up->accessibleName().isEmpty()) return up->accessibleName();
    // The climb through the parents ends before the window, so a surface stays nameless rather
    // than taking the name of the whole window.
    return {};
  }
  QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) clickMiddle(widget());
    else QAccessibleWidget::doAction(name);
  }
};

// Null means this factory has no interface for the object, and Qt goes on to its other factories
// and its own defaults.
QAccessibleInterface* halvixAccessibleFactory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  // The order of these tests decides. The click mark goes before the parts tests, so a marked
  // surface with parts is read as one button, but a control that describes itself keeps its own
  // interface.
  if (pressedByClick(widget) && !dynamic_cast<HalvixAccessibleControl*>(widget)) return new PressedByClickInterface(widget);
  // Matched by class name because the class is private to Qt.
  if (object->inherits("QLineEditIconButton")) return new FieldIconInterface(static_cast<QToolButton*>(widget));
  // The described bases aren't QObjects, so qobject_cast can't find them and dynamic_cast is
  // needed.
  if (auto* control = dynamic_cast<HalvixAccessibleControl*>(widget)) return new HalvixAccessibleInterface(widget, control);
  if (auto* parts = dynamic_cast<HalvixAccessibleParts*>(widget)) return new PartsInterface(widget, parts);
  // For widgets whose class can't implement the parts itself. The result is owned, so it is handed
  // on to the interface.
  if (auto parts = HalvixAccessibleViews::partsOf(widget)) return new PartsInterface(widget, std::move(parts));
  return nullptr;
}

// Gives an icon-only control its tooltip as its name (a tooltip alone reaches
// a reader as a description), and puts the shared focus ring on whatever the
// keyboard moves to.
class AccessFilter final : public QObject {
public:
  using QObject::QObject;

protected:
  // Installed on the application, so it sees events before the objects they are meant for, and a
  // lot of them: keep each case cheap. Only a key press handled here returns true; everything else
  // must go on to its target.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ToolTipChange:
        if (watched->isWidgetType()) nameFromTip(static_cast<QWidget*>(watched));
        break;
      case QEvent::KeyPress:
        // Enter or Space on a surface that acts on a click clicks it.
        if (watched->isWidgetType() && pressedByClick(watched) && static_cast<QWidget*>(watched)->hasFocus()) {
          const auto* key = static_cast<QKeyEvent*>(event);
          // The keypad modifier is allowed because Enter on the number pad carries it; Ctrl+Enter
          // and the like are left to others. Repeats are refused so that holding the key clicks
          // once.
          if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) &&
              !(key->modifiers() & ~Qt::KeypadModifier) && !key->isAutoRepeat()) {
            clickMiddle(static_cast<QWidget*>(watched));
            // The click may have deleted the widget, so nothing touches it from here on.
            return true;
          }
        }
        // Enter presses a focused button as Space does (tool and icon buttons
        // of their own react to Space only).
        if (auto* button = qobject_cast<QAbstractButton*>(watched);
            button && !qobject_cast<QPushButton*>(button) && button->hasFocus() && button->isEnabled()) {
          // QPushButton was left out above since it has its own handling of Enter.
          const auto* key = static_cast<QKeyEvent*>(event);
          if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
              !(key->modifiers() & ~Qt::KeypadModifier)) {
            button->click();
            return true;
          }
        }
        break;
      // Polish arrives once, before a widget is first shown, so this replaces a focus policy set
      // while the area was being built. One set later stays.
      case QEvent::Polish:
        // A scroll area is a frame, not a control: the keyboard goes to what
        // it holds (and brings that into view), and a reader finds no
        // nameless stop. Lists and text views keep their focus.
        if (auto* area = qobject_cast<QScrollArea*>(watched)) area->setFocusPolicy(Qt::NoFocus);
        break;
      case QEvent::FocusIn:
        if (watched->isWidgetType())
          HalvixFocusRing::focusMoved(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
        break;
      default:
        break;
    }
    return false;
  }

private:
  static void nameFromTip(QWidget* w) {
    static const char* const given = "halvixNameFromTip";
    // The design's own controls name themselves.
    if (dynamic_cast<HalvixAccessibleControl*>(w)) return;
    const QString own = w->accessibleName();
    // A name is replaced only if it is empty or came from here. Tooltip "Mute" gives the name
    // "Mute"; when the tip becomes "Unmute" the name still equals the recorded one and follows. A
    // name set elsewhere, say "Microphone", differs from the record and is kept.
    if (!own.isEmpty() && own != w->property(given).toString()) return;
    w->setAccessibleName(w->toolTip());
    // Records what was given, for the comparison at the next tooltip change.
    w->setProperty(given, w->toolTip());
  }
};

}  // namespace

// Can be called repeatedly, and before the application object exists: then only the factory is
// installed and a later call adds the filter.
void HalvixAccessibility::install() {
  static const bool installed = [] {
    QAccessible::installFactory(halvixAccessibleFactory);
    return true;
  }();
  (void)installed;
  // The filter belongs to the application object and goes with it. The QPointer then turns null,
  // so a second application in the same process, as in tests, gets a new filter, while the factory
  // stays installed once.
  static QPointer<AccessFilter> filter;
  if (!filter && QCoreApplication::instance()) {
    filter = new AccessFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
  }
}

void HalvixAccessibility::pressedByClick(QWidget* surface, const QString& name) {
  install();
  // Has to come before the old interface is dropped and the name is set: the factory reads this
  // mark whenever it next makes an interface.
  surface->setProperty(pressedByClickProperty, true);
  // A focus policy already chosen is kept; only a surface the keyboard couldn't reach gets one.
  if (surface->focusPolicy() == Qt::NoFocus) surface->setFocusPolicy(Qt::StrongFocus);
  // An interface made for it before (a name or a tooltip set earlier tells a
  // reader) read it as a plain widget: the next look makes the button.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(surface); made && made->role() != QAccessible::Button)
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  // Set last, because the change of name can itself make a reader ask for the interface, which
  // should be the button by then. An empty name leaves the present one alone.
  if (!name.isEmpty()) surface->setAccessibleName(name);
}

void HalvixAccessibility::notifyStateChanged(QWidget* control) {
  // Without a reader listening, the event would be built for nothing.
  if (!QAccessible::isActive()) return;
  QAccessible::State changed;
  // The bits say which states may have changed, not their new values; a reader fetches those
  // through state().
  changed.checked = changed.pressed = changed.busy = changed.disabled = true;
  QAccessibleStateChangeEvent event(control, changed);
  QAccessible::updateAccessibility(&event);
}

void HalvixAccessibility::notifyNameChanged(QWidget* control) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(control, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void HalvixAccessibility::notifyPartFocused(QWidget* widget, int index) {
  // A negative index stands for no part.
  if (!widget || index < 0) return;
  QAccessibleEvent event(widget, QAccessible::Focus);
  // The child number is the part's index as it is, since PartsInterface::child() lists the parts
  // before the widgets.
  event.setChild(index);
  QAccessible::updateAccessibility(&event);
}

void HalvixAccessibility::notifyPartChanged(QWidget* widget, int index) {
  if (!widget || index < 0) return;
  QAccessible::State changed;
  // Expanded and collapsed are both marked, because opening or closing a part turns both over.
  changed.checked = changed.expanded = changed.collapsed = changed.busy = true;
  QAccessibleStateChangeEvent event(widget, changed);
  event.setChild(index);
  QAccessible::updateAccessibility(&event);
}

void HalvixAccessibility::paintFocusRing(QPainter& painter, const QPainterPath& shape, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on the path, so one unit of the ring falls outside the shape and one
  // inside; a path along the widget's very edge would lose the outer half.
  painter.setPen(QPen(color, 2));
  painter.drawPath(shape);
  painter.restore();
}

namespace {
// Where a window's announcements live: a bodiless object of the window that
// readers watch like a polite live region.
class LiveRegion final : public QWidget, public HalvixAccessibleControl {
public:
  // Shown although there is nothing to see, because a hidden widget would be reported as
  // invisible. One pixel, no focus and no mouse events keep it out of the user's way.
  explicit LiveRegion(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("halvix-live-region"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    show();
  }
  HalvixAccessibleState accessibleState() const override {
    HalvixAccessibleState s;
    // This role is among those the interface treats as read and not pressed, so the region offers
    // no press action.
    s.role = QAccessible::Notification;
    s.name = m_text;
    return s;
  }
  void accessibleActivate() override {}
  void say(const QString& text) {
    // Stored before the events go out, since a reader answers them by asking for the name. Both
    // events are sent even when the text is the same as last time, so a repeated message is
    // announced again.
    m_text = text;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
  }

private:
  QString m_text;
};
}  // namespace

HalvixAnnouncer& HalvixAnnouncer::instance() { return AppRoot::current().get<HalvixAnnouncer>(); }

QWidget* HalvixAccessibility::liveRegion(QWidget* window) {
  if (!window) return nullptr;
  // Any widget of a window leads to the same region, as the search and the parent both use the
  // top-level one.
  window = window->window();
  // The object name does the matching: LiveRegion has no Q_OBJECT of its own, so by type alone the
  // search would accept any child widget.
  if (auto* region = window->findChild<LiveRegion*>(QStringLiteral("halvix-live-region"), Qt::FindDirectChildrenOnly))
    return region;
  install();
  // Owned by the window and deleted with it.
  return new LiveRegion(window);
}

void HalvixAccessibility::announce(QWidget* near, const QString& text) {
  if (text.trimmed().isEmpty()) return;
  // Without a widget nearby the active window speaks. There may be none; liveRegion() then returns
  // null and only the signal below goes out.
  QWidget* window = near ? near->window() : QApplication::activeWindow();
  // The cast holds because liveRegion() returns nothing but a LiveRegion or null.
  if (auto* region = static_cast<LiveRegion*>(liveRegion(window))) region->say(text.trimmed());
  Q_EMIT HalvixAnnouncer::instance().announced(text.trimmed());
}
