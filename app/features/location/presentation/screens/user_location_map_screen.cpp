/*
 * Builds the location page and keeps it current: range filters, layer chips, a map and a summary
 * of the newest position. The controller holds the data; its change signal, like a change of
 * tracking state or theme, leads to refresh(), which writes that state into the widgets, updates
 * the map's layers and the summary, and lays the page out. Clicks go the other way, as calls on
 * the controller. One map exists at a time, inline or in the full-screen overlay, so a switch of
 * mode or language makes a new one, and refresh() needs the widgets that build() creates.
 */
#include "features/location/presentation/screens/user_location_map_screen.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_pickers.h"
#include "core/i18n/app_localization_scope.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/runtime/clock.h"
#include "core/services/location/user_location_service.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/shared/navigation/while_shown.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/map/map_view.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"

#include <QComboBox>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

namespace {

const QString kLocationRoute = QStringLiteral("/dashboard/location-tracking");

// One prompt for the whole program, made on first use. It stays empty until setPrompts() fills it,
// and pickDateTime() takes an empty prompt as the sign to open the built-in picker.
UserLocationMapScreen::DayPrompt& locationDayPrompt() {
  static UserLocationMapScreen::DayPrompt prompt;
  return prompt;
}

UserLocationMapScreen::TimePrompt& locationTimePrompt() {
  static UserLocationMapScreen::TimePrompt prompt;
  return prompt;
}

QColor locationWithAlpha(QColor color, qreal alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

// Starts from the widget's own font, so the family stays and only size and weight change. Without
// a widget the application's default font is the base.
QFont locationFont(const QWidget* w, qreal points, int weight) {
  QFont f = w ? w->font() : QFont();
  f.setPointSizeF(points);
  f.setWeight(QFont::Weight(weight));
  return f;
}

using LocationRole = QColor HalvixColors::*;

// A label whose colour follows the theme's token of that role.
QLabel* locationLabel(const QString& text, qreal points, int weight, LocationRole role, bool wrap = false) {
  auto* l = new QLabel(text);
  l->setFont(locationFont(l, points, weight));
  l->setWordWrap(wrap);
  // The role is a pointer to a member of HalvixColors, so the callback looks the colour up again
  // in the theme then in force. Passing a plain QColor would freeze the label at the colour it had
  // when it was made.
  HalvixContext::onThemeChanged(l, [l, role] {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, hv(l).*role);
    l->setPalette(p);
  });
  return l;
}

// The page's small line icons, drawn in one colour.
enum class LocationGlyph { myLocation, place, speed, battery, privacy, gpsFixed, gpsOff, fullscreen, exitFullscreen, errorOutline };

// Draws in fractions of the box's shorter side, so one set of shapes serves the 20 px icons and
// the 22 px glyphs of the map buttons. The painter is saved and restored around it because the
// cases change pen, brush and render hints.
void locationPaintGlyph(QPainter& p, const QRectF& box, LocationGlyph glyph, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = std::min(box.width(), box.height());
  const QPointF c = box.center();
  // The line is a twelfth of the size but at least 1.5 px: a 22 px glyph gets about 1.83 px, while
  // one of 12 px would get 1 px and is held at 1.5. The round caps also let drawPoint() below show
  // as a round dot.
  QPen pen(color, std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The shape shared by the three position glyphs: a ring with four ticks running from its edge
  // out to 0.46 of the size. The dot leaves the brush filled, so the slash is drawn after it and
  // anything closed drawn later would be filled too.
  const auto cross = [&](qreal ring, bool dot, bool crossed) {
    p.drawEllipse(c, ring, ring);
    const qreal in = ring, out = s * 0.46;
    p.drawLine(QPointF(c.x(), c.y() - out), QPointF(c.x(), c.y() - in));
    p.drawLine(QPointF(c.x(), c.y() + in), QPointF(c.x(), c.y() + out));
    p.drawLine(QPointF(c.x() - out, c.y()), QPointF(c.x() - in, c.y()));
    p.drawLine(QPointF(c.x() + in, c.y()), QPointF(c.x() + out, c.y()));
    if (dot) {
      p.setBrush(color);
      p.drawEllipse(c, ring * 0.4, ring * 0.4);
    }
    if (crossed) p.drawLine(box.topLeft() + QPointF(s * 0.1, s * 0.1), box.bottomRight() - QPointF(s * 0.1, s * 0.1));
  };
  switch (glyph) {
    case LocationGlyph::myLocation: cross(s * 0.3, false, false); p.setBrush(color); p.drawEllipse(c, s * 0.08, s * 0.08); break;
    case LocationGlyph::gpsFixed: cross(s * 0.3, true, false); break;
    case LocationGlyph::gpsOff: cross(s * 0.3, false, true); break;
    case LocationGlyph::place: {
      QPainterPath pin;
      const qreal r = s * 0.28;
      const QPointF top(c.x(), box.top() + s * 0.1 + r);
      pin.moveTo(c.x(), box.bottom() - s * 0.08);
      // Qt measures angles anticlockwise from three o'clock. Starting at 210 degrees, lower left,
      // and sweeping by -240 goes clockwise over the top to 330 degrees, lower right. The path
      // began at the tip, so arcTo() draws the left edge to the arc and closing the path draws the
      // right one.
      pin.arcTo(QRectF(top.x() - r, top.y() - r, 2 * r, 2 * r), 210, -240);
      pin.closeSubpath();
      p.drawPath(pin);
      p.drawEllipse(top, r * 0.35, r * 0.35);
      break;
    }
    case LocationGlyph::speed: {
      const QRectF arc(box.left() + s * 0.1, box.top() + s * 0.2, s * 0.8, s * 0.8);
      // drawArc() counts in sixteenths of a degree, so 180 * 16 is the upper half circle. The
      // needle then starts from the centre of the full circle, which is the middle of the half
      // circle's open side.
      p.drawArc(arc, 0, 180 * 16);
      p.drawLine(arc.center(), arc.center() + QPointF(s * 0.22, -s * 0.2));
      break;
    }
    case LocationGlyph::battery: {
      const QRectF body(c.x() - s * 0.2, box.top() + s * 0.16, s * 0.4, s * 0.76);
      p.drawRoundedRect(body, s * 0.05, s * 0.05);
      p.drawLine(QPointF(c.x() - s * 0.08, box.top() + s * 0.08), QPointF(c.x() + s * 0.08, box.top() + s * 0.08));
      p.fillRect(body.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08), color);
      break;
    }
    case LocationGlyph::privacy: {
      QPainterPath shield;
      shield.moveTo(c.x(), box.top() + s * 0.08);
      shield.lineTo(box.right() - s * 0.14, box.top() + s * 0.24);
      shield.quadTo(box.right() - s * 0.14, box.bottom() - s * 0.18, c.x(), box.bottom() - s * 0.06);
      shield.quadTo(box.left() + s * 0.14, box.bottom() - s * 0.18, box.left() + s * 0.14, box.top() + s * 0.24);
      shield.closeSubpath();
      p.drawPath(shield);
      p.drawLine(QPointF(c.x(), c.y() - s * 0.12), QPointF(c.x(), c.y() + s * 0.08));
      p.drawPoint(QPointF(c.x(), c.y() + s * 0.2));
      break;
    }
    case LocationGlyph::fullscreen:
    case LocationGlyph::exitFullscreen: {
      // Both variants draw four corners from the same two distances. At size 22, a is 3.08 and b
      // is 8.36, so each arm is 5.28 long. For entering full screen the corners sit at b with arms
      // pointing inwards; for leaving it they sit at a with arms pointing outwards.
      const qreal a = s * 0.14, b = s * 0.38, len = b - a;
      const bool out = glyph == LocationGlyph::fullscreen;
      for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
          const QPointF corner = out ? c + QPointF(sx * b, sy * b) : c + QPointF(sx * a, sy * a);
          const qreal dir = out ? -1 : 1;
          p.drawLine(corner, corner + QPointF(dir * sx * len, 0));
          p.drawLine(corner, corner + QPointF(0, dir * sy * len));
        }
      break;
    }
    case LocationGlyph::errorOutline: {
      p.drawEllipse(c, s * 0.4, s * 0.4);
      p.drawLine(QPointF(c.x(), c.y() - s * 0.2), QPointF(c.x(), c.y() + s * 0.04));
      p.drawPoint(QPointF(c.x(), c.y() + s * 0.18));
      break;
    }
  }
  p.restore();
}

// Takes its colour as a function and asks for it on each paint, so a repaint after a theme change
// is enough to show the new colour. It lets mouse events through to whatever lies beneath.
class LocationIcon final : public QWidget {
public:
  LocationIcon(LocationGlyph glyph, int size, std::function<QColor()> color, QWidget* parent = nullptr)
      : QWidget(parent), m_glyph(glyph), m_color(std::move(color)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    locationPaintGlyph(p, QRectF(rect()), m_glyph, m_color());
  }

private:
  LocationGlyph m_glyph;
  std::function<QColor()> m_color;
};

// A flat rounded card in one colour.
class LocationCard final : public QWidget {
public:
  explicit LocationCard(std::function<QColor()> fill, QWidget* parent = nullptr) : QWidget(parent), m_fill(std::move(fill)) {}
  // A fixed corner radius instead of the design's card radius (negative: none).
  void setRadius(qreal radius) { m_radius = radius; }
  // A border in the design's border colour and width.
  void setBordered(bool bordered) { m_bordered = bordered; }
  // Giving a border colour also turns the border on, so setBordered() need not be called as well.
  void setBorderColor(std::function<QColor()> color) {
    m_bordered = true;
    m_borderColor = std::move(color);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const HalvixColors c = hv(this);
    // The width is at least 1 px even if the design names a thinner border. Without a border it is
    // 0, which also makes the inset below vanish.
    const qreal border = m_bordered ? std::max<qreal>(c.s().borderWidth, 1) : 0;
    p.setPen(m_bordered ? QPen(m_borderColor ? m_borderColor() : c.border, border) : QPen(Qt::NoPen));
    p.setBrush(m_fill());
    // An unset radius means the design's card radius; a set one wins even when it is 0, which is
    // why the field is optional rather than a plain number. The full-page card and the overlay use
    // 0 and end up in drawRect().
    const qreal r = m_radius ? *m_radius : c.s().cardRadius;
    // A pen is centred on the outline it follows, so the box shrinks by half the border's width on
    // each side. With a 1 px border that is 0.5 px, and the outer half of the line stays inside
    // the widget instead of being cut off.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    if (r <= 0)
      p.drawRect(box);
    else
      p.drawRoundedRect(box, r, r);
  }

private:
  std::function<QColor()> m_fill;
  std::optional<qreal> m_radius;
  bool m_bordered = false;
  std::function<QColor()> m_borderColor;
};

// The round map button: a 44 px circle with its label as tooltip.
class LocationMapActionButton final : public QWidget {
public:
  LocationMapActionButton(LocationGlyph glyph, QString label, std::function<void()> action, QWidget* parent = nullptr)
      : QWidget(parent), m_glyph(glyph), m_action(std::move(action)) {
    setFixedSize(44, 44);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    HalvixAccessibility::pressedByClick(this, label);
  }
  // Sets the widget's enabled state and the flag together. The flag picks the muted colours in
  // paintEvent() and also stops activate(), which can be called without a mouse event.
  void setDisabledLook(bool disabled) {
    m_disabled = disabled;
    setEnabled(!disabled);
    update();
  }
  void activate() {
    if (!m_disabled && m_action) m_action();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(c.border, std::max<qreal>(c.s().borderWidth, 1)));
    p.setBrush(locationWithAlpha(m_disabled ? c.surfaceAlt : c.surface, 0.96));
    p.drawEllipse(circle);
    locationPaintGlyph(p, QRectF(11, 11, 22, 22), m_glyph, m_disabled ? c.textMuted : c.primary);
  }
  // Acts on release rather than on press, and only if the pointer is still over the widget, so
  // pressing and dragging off cancels. The test uses the whole rectangle, so the corners outside
  // the drawn circle count as well.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
  }

private:
  LocationGlyph m_glyph;
  std::function<void()> m_action;
  bool m_disabled = false;
};

// The map with what lies over it: the dimming while loading, the empty
// text and the two buttons at the bottom end.
class LocationMapStack final : public QWidget {
public:
  // Takes the map and both buttons as children, so deleting the stack deletes them too. The screen
  // relies on this when it drops one map before making the next.
  LocationMapStack(MapView* map, LocationMapActionButton* toggle, LocationMapActionButton* center, QWidget* parent = nullptr)
      : QWidget(parent), m_map(map), m_toggle(toggle), m_center(center) {
    map->setParent(this);
    m_dim = new LocationCard([this] { return locationWithAlpha(hv(this).bg, 0.55); }, this);
    m_dim->setObjectName(QStringLiteral("location-loading"));
    auto* dimColumn = new QVBoxLayout(m_dim);
    dimColumn->addWidget(new HalvixSpinner(28), 0, Qt::AlignCenter);
    m_empty = locationLabel(QString(), 11, 400, &HalvixColors::textMuted, true);
    m_empty->setObjectName(QStringLiteral("location-no-records"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setParent(this);
    // The empty text lies over nearly the whole map. Letting mouse events through keeps the map
    // usable beneath it.
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    toggle->setParent(this);
    center->setParent(this);
  }
  MapView* map() const { return m_map; }
  // Called by the screen's refresh() with the current state. The dimming and the empty text never
  // show together: while a load runs, an empty list does not yet mean that there are no records.
  // Centring is disabled as long as there is no position to centre on.
  void show(bool loading, bool empty, const QString& emptyText, bool hasLatest) {
    m_dim->setVisible(loading);
    m_empty->setText(emptyText);
    m_empty->setVisible(!loading && empty);
    m_center->setDisabledLook(!hasLatest);
    place();
  }

protected:
  void resizeEvent(QResizeEvent*) override { place(); }

private:
  // There is no layout here because the parts overlap, so each is placed by hand whenever the size
  // or the shown state changes.
  void place() {
    const QRect r = rect();
    m_map->setGeometry(r);
    m_dim->setGeometry(r);
    m_empty->setGeometry(r.adjusted(24, 24, -24, -24));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The buttons sit 16 px from the bottom and from the end side, which is the left in a
    // right-to-left layout. In a 600 x 400 stack the centre button lands at x 540, y 340, and the
    // full-screen button 12 px above it at y 284.
    const int x = rtl ? 16 : r.width() - 16 - 44;
    m_center->move(x, r.height() - 16 - 44);
    m_toggle->move(x, r.height() - 16 - 44 - 12 - 44);
    // The order of these calls is the stacking order. The dimming covers the map, and the buttons
    // come last so they stay visible and clickable while a load is running.
    m_dim->raise();
    m_empty->raise();
    m_toggle->raise();
    m_center->raise();
  }

  MapView* m_map;
  LocationMapActionButton* m_toggle;
  LocationMapActionButton* m_center;
  QWidget* m_dim;
  QLabel* m_empty;
};

// The page's header: the user menu, the title and the focus button, in one
// row from 600 px, else the menu above the title row.
class LocationHeader final : public QWidget {
public:
  static constexpr int focusSize = 40;
  explicit LocationHeader(QWidget* parent = nullptr) : QWidget(parent) {
    title = locationLabel(QString(), 17, 600, &HalvixColors::text);
    title->setParent(this);
    title->setObjectName(QStringLiteral("location-title"));
  }
  void setParts(QWidget* menuWidget, QWidget* focusButton) {
    menu = menuWidget;
    focus = focusButton;
    menu->setParent(this);
    focus->setParent(this);
  }
  // Places the parts by hand and sets the header's own height from them. The page width chooses
  // between the two forms, while the header's width, already without the page's margins, limits
  // the parts. setFixedHeight() can bring another resize event and so another pass, but that pass
  // computes the same height and the loop ends there.
  void arrange(int pageWidth) {
    m_pageWidth = pageWidth;
    const int w = width();
    // isHidden() is true only if the menu itself was hidden. isVisible() would also be false while
    // the page is not on screen yet, and the header would then be measured without its menu.
    const bool shown = menu && !menu->isHidden();
    const int menuH = shown ? menu->sizeHint().height() : 0;
    const int focusW = focusSize, focusH = focusSize;
    const int rowH = std::max(title->sizeHint().height(), focusH);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Positions are worked out for left to right and mirrored here. In a 600 px header, a 240 px
    // menu at x 0 moves to x 360 when the layout runs right to left.
    const auto place = [&](QWidget* widget, int x, int y, int width, int height) {
      widget->setGeometry(rtl ? w - x - width : x, y, width, height);
    };
    if (pageWidth < UserLocationMapScreen::headerBreak) {
      int y = 0;
      if (shown) {
        place(menu, 0, 0, w, menuH);
        y = menuH + 12;
      }
      place(title, 0, y, std::max(0, w - focusW), rowH);
      place(focus, w - focusW, y + (rowH - focusH) / 2, focusW, focusH);
      setFixedHeight(y + rowH);
    } else {
      // The menu takes 40 percent of the page up to 260 px: a 600 px page gives 240, and from 650
      // px on it stays at 260. A hidden menu takes neither width nor the 16 px gap, so the title
      // moves to the start.
      const int menuW = shown ? int(std::min(0.4 * pageWidth, 260.0)) : 0;
      const int rowHeight = std::max(rowH, menuH);
      int x = 0;
      if (shown) {
        place(menu, 0, (rowHeight - menuH) / 2, menuW, menuH);
        x = menuW + 16;
      }
      place(title, x, (rowHeight - rowH) / 2, std::max(0, w - x - focusW), rowH);
      place(focus, w - focusW, (rowHeight - focusH) / 2, focusW, focusH);
      setFixedHeight(rowHeight);
    }
  }
  int pageWidth() const { return m_pageWidth; }

  QLabel* title = nullptr;
  QWidget* menu = nullptr;
  QWidget* focus = nullptr;

protected:
  void resizeEvent(QResizeEvent*) override { arrange(m_pageWidth); }

private:
  int m_pageWidth = 0;
};

// The range fields and the two buttons: stacked below 720 px, else one
// wrapping row aligned at the bottom.
class LocationFilters final : public QWidget {
public:
  explicit LocationFilters(QWidget* parent = nullptr) : QWidget(parent) {}
  void setParts(QWidget* fromField, QWidget* toField, QWidget* applyButton, QWidget* resetButton) {
    from = fromField;
    to = toField;
    apply = applyButton;
    reset = resetButton;
    for (QWidget* w : {from, to, apply, reset}) w->setParent(this);
  }
  // Needs setParts() to have been called, since it measures the four parts. It runs on each resize
  // and from the screen's relayout(), and sets its own height so that the page's column can
  // measure it.
  void arrange() {
    const int w = width();
    if (w <= 0) return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto place = [&](QWidget* widget, int x, int y, int width, int height) {
      widget->setGeometry(rtl ? w - x - width : x, y, width, height);
    };
    const int fieldH = from->sizeHint().height();
    const QSize applyS = apply->sizeHint(), resetS = reset->sizeHint();
    const int buttonH = std::max(applyS.height(), resetS.height());
    if (w < UserLocationMapScreen::filterBreak) {
      stacked = true;
      place(from, 0, 0, w, fieldH);
      place(to, 0, fieldH + 12, w, fieldH);
      // Two fields, the 12 px between them and 12 px before the buttons. With fields 56 px high
      // the buttons start at 136.
      int y = 2 * fieldH + 24;
      int x = 0;
      // If the two buttons and their gap are wider than the row, they go below each other at their
      // own widths. With fields of 56 and buttons of 40 the height is then 228 instead of 176.
      if (applyS.width() + 12 + resetS.width() > w) {
        place(apply, 0, y, applyS.width(), buttonH);
        place(reset, 0, y + buttonH + 12, resetS.width(), buttonH);
        setFixedHeight(y + 2 * buttonH + 12);
        return;
      }
      place(apply, x, y, applyS.width(), buttonH);
      place(reset, applyS.width() + 12, y, resetS.width(), buttonH);
      setFixedHeight(y + buttonH);
      return;
    }
    stacked = false;
    // Each field takes 32 percent of the width up to 320 px: 256 px at a width of 800, and the
    // full 320 from 1000 px on.
    fieldWidth = std::min(0.32 * w, 320.0);
    // A wrapping row with gaps of 16 and a run gap of 12, aligned at the bottom.
    struct Item {
      QWidget* widget;
      int width;
      int height;
    };
    const QList<Item> items = {{from, int(std::round(fieldWidth)), fieldH}, {to, int(std::round(fieldWidth)), fieldH},
                               {apply, applyS.width(), buttonH}, {reset, resetS.width(), buttonH}};
    QList<QList<Item>> runs(1);
    int x = 0;
    for (const Item& item : items) {
      // An item that would cross the end starts a new run. The test for x > 0 keeps an item wider
      // than the whole row in its run, since moving it would only leave an empty run behind. At a
      // width of 800 the two fields use 544 px with their gaps, so a button of 120 px still fits
      // beside them.
      if (x > 0 && x + item.width > w) {
        runs.append(QList<Item>());
        x = 0;
      }
      runs.last().append(item);
      x += item.width + 16;
    }
    int y = 0;
    for (const QList<Item>& run : runs) {
      int runH = 0;
      for (const Item& item : run) runH = std::max(runH, item.height);
      int rx = 0;
      for (const Item& item : run) {
        // Lower items are pushed down to the run's bottom edge: a 40 px button beside a 60 px
        // field starts 20 px lower, level with the field's input rather than with its top.
        place(item.widget, rx, y + runH - item.height, item.width, item.height);
        rx += item.width + 16;
      }
      y += runH + 12;
    }
    // The loop adds a gap after each run, the last one included, so that one is taken off again.
    setFixedHeight(y - 12);
  }

  QWidget* from = nullptr;
  QWidget* to = nullptr;
  QWidget* apply = nullptr;
  QWidget* reset = nullptr;
  bool stacked = true;
  qreal fieldWidth = 0;

protected:
  void resizeEvent(QResizeEvent*) override { arrange(); }
};

// Formats with a fixed number of decimals first, which QString::number() does without regard to
// the language, and then hands the text over for the language's digits.
QString locationFixed(const AppLocalizations& t, double value, int decimals) {
  return MessageFormat::localDigits(t.localeName(), QString::number(value, 'f', decimals));
}

// Raises the first letter only and leaves the rest as it came, so "windows" is shown as "Windows".
QString locationPlatformName(const QString& platform) {
  if (platform.isEmpty()) return platform;
  return platform.left(1).toUpper() + platform.mid(1);
}

// A text field used as a button: its text comes from the pickers, so typing is off. It has no
// click handler of its own; build() installs the screen's event filter on the editor, and that
// opens the picker.
HalvixTextField* locationRangeField(const QString& label, const char* name) {
  HalvixTextFieldOptions options;
  options.label = label;
  auto* field = new HalvixTextField(options);
  field->setObjectName(QLatin1String(name));
  if (auto* edit = qobject_cast<QLineEdit*>(field->editor())) {
    edit->setReadOnly(true);
    edit->setCursor(Qt::PointingHandCursor);
  }
  field->setSuffix(new HalvixIcon(QStringLiteral("assets/icons/calendar.svg"), 18));
  return field;
}

}  // namespace

void UserLocationMapScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("UserLocationMapScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    auto* screen = new UserLocationMapScreen;
    QPointer<UserLocationMapScreen> guard(screen);
    // The route may ask after the screen has gone, hence the guarded pointer. True lets the route
    // close: a vanished screen never holds it back, and a living one answers through handleBack().
    route.setWillPop([guard]() -> QCoro::Task<bool> { co_return !guard || guard->handleBack(); });
    return screen;
  });
}

// Replaces the day and time pickers for all screens of this class, since both prompts are static.
// Passing empty functions brings the built-in pickers back.
void UserLocationMapScreen::setPrompts(DayPrompt day, TimePrompt time) {
  locationDayPrompt() = std::move(day);
  locationTimePrompt() = std::move(time);
}

// The order matters. build() comes before the connections, so refresh() finds its widgets, and
// start() comes last, so that what the controller reports from then on reaches a finished page.
UserLocationMapScreen::UserLocationMapScreen(QWidget* parent)
    : QWidget(parent), m_controller(new UserLocationMapController(this)) {
  setObjectName(QStringLiteral("location-screen"));
  m_onScreen = WhileShown::attach(this, [this](bool) { followPulse(); });
  build();
  connect(m_controller, &UserLocationMapController::changed, this, [this] { refresh(); });
  connect(&UserLocationService::instance().isTracking(), &ChangeNotifier::changed, this, [this] { refresh(); });
  HalvixContext::onThemeChanged(this, [this] { refresh(); });
  // After the change has reached the theme and the rest of the app.
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    // Runs when control is back in the event loop, and is dropped if the screen has been destroyed
    // by then.
    QTimer::singleShot(0, this, [this] { rebuild(); });
  });
  m_controller->start();
}

// The controller is a child and is destroyed only after this body has run. Disposing of it here
// stops the stream before the page's widgets are taken apart.
UserLocationMapScreen::~UserLocationMapScreen() { m_controller->dispose(); }

// Both pointers clear themselves when their map is deleted, so the overlay's map wins while it
// exists and the inline one counts otherwise. Between two maps the result can be null, and callers
// must check for that.
MapView* UserLocationMapScreen::mapView() const { return m_overlayMap ? m_overlayMap.data() : m_inlineMap.data(); }

MapView* UserLocationMapScreen::makeMap(QWidget* parent) {
  // A new map has none of the layers yet (and may stand where the old one was).
  m_linesFrom.reset();
  m_heatFrom.reset();
  // The map starts from the controller's centre and zoom and uses the controller's map object, so
  // the camera is steered from the same place whichever instance is showing.
  auto* map = new MapView(m_controller->map(), m_controller->initialCenter(), m_controller->initialZoom(), parent);
  map->setObjectName(QStringLiteral("location-map"));
  connect(map, &MapView::ready, m_controller, &UserLocationMapController::onMapReady);
  return map;
}

// Creates the page's widgets with their fixed texts and leaves the changing ones empty for
// refresh(), which showFullscreen() calls at the end. Many parts are found again later by object
// name, so a name changed here must also change in refresh() and relayout().
void UserLocationMapScreen::build() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("location-scroll"));
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  // An always present scroll bar keeps the viewport's width constant. If it came and went with the
  // page's height, relayout() would get a new width, which could change the height again.
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport's width can change without a resize of the screen itself, for instance when the
  // scaffold around it is laid out. The filter passes those resizes on to relayout().
  m_scroll->viewport()->installEventFilter(this);
  m_scroll->viewport()->setAutoFillBackground(false);
  // The page paints the design's background itself, whatever window holds it.
  auto* page = new LocationCard([this] { return hv(this).bg; });
  page->setRadius(0);
  m_page = page;
  m_page->setObjectName(QStringLiteral("location-page"));
  m_column = new QVBoxLayout(m_page);
  m_column->setSpacing(0);
  m_scroll->setWidget(m_page);

  // Header.
  auto* header = new LocationHeader;
  m_header = header;
  // Entry 0 is the user's name and entry 1 a command; refresh() writes both texts. Choosing the
  // command moves the map and then puts the selection back on the name, so the menu keeps showing
  // the user. Index 0 returns at once, so going back to it sets nothing else off.
  auto* menu = new HalvixDropdown({QString(), QString()}, 0, [this](int index) {
    if (index != 1) return;
    focusOnLiveLocation();
    if (auto* h = static_cast<LocationHeader*>(m_header); auto* d = qobject_cast<HalvixDropdown*>(h->menu))
      QTimer::singleShot(0, d, [d] { d->setSelected(0); });
  }, t.text(tx::coreLocationUserField));
  menu->setObjectName(QStringLiteral("location-user-menu"));
  auto* focusHost = new QWidget;
  focusHost->setObjectName(QStringLiteral("location-focus"));
  focusHost->setFixedSize(40, 40);
  focusHost->setToolTip(t.text(tx::coreLocationFocusLiveMap));
  auto* focusIcon = new LocationMapActionButton(LocationGlyph::myLocation, t.text(tx::coreLocationFocusLiveMap),
                                                [this] { focusOnLiveLocation(); }, focusHost);
  focusIcon->setObjectName(QStringLiteral("location-focus-button"));
  focusIcon->setFixedSize(40, 40);
  header->setParts(menu, focusHost);
  m_column->addWidget(header);
  m_column->addSpacing(16);

  // Privacy note.
  auto* privacy = new LocationCard([this] { return hv(this).surfaceAlt; });
  privacy->setObjectName(QStringLiteral("location-privacy"));
  auto* privacyRow = new QHBoxLayout(privacy);
  privacyRow->setContentsMargins(14, 12, 14, 12);
  privacyRow->setSpacing(10);
  privacyRow->addWidget(new LocationIcon(LocationGlyph::privacy, 20, [this] { return hv(this).textMuted; }), 0, Qt::AlignTop);
  auto* privacyText = locationLabel(t.text(tx::coreLocationPrivacyNote), 9.5, 400, &HalvixColors::text, true);
  privacyText->setObjectName(QStringLiteral("location-privacy-text"));
  privacyRow->addWidget(privacyText, 1);
  m_column->addWidget(privacy);
  m_column->addSpacing(12);

  // Tracking banner.
  auto* banner = new LocationCard([this] {
    const bool on = UserLocationService::instance().isTracking().value();
    return on ? hv(this).primarySoft : hv(this).surfaceAlt;
  });
  m_banner = banner;
  banner->setObjectName(QStringLiteral("location-banner"));
  auto* bannerRow = new QHBoxLayout(banner);
  bannerRow->setContentsMargins(14, 12, 14, 12);
  bannerRow->setSpacing(10);
  auto* bannerOn = new LocationIcon(LocationGlyph::gpsFixed, 20, [this] { return hv(this).primary; });
  bannerOn->setObjectName(QStringLiteral("location-banner-on"));
  auto* bannerOff = new LocationIcon(LocationGlyph::gpsOff, 20, [this] { return hv(this).textMuted; });
  bannerOff->setObjectName(QStringLiteral("location-banner-off"));
  bannerRow->addWidget(bannerOn, 0, Qt::AlignTop);
  bannerRow->addWidget(bannerOff, 0, Qt::AlignTop);
  auto* bannerText = locationLabel(QString(), 10, 400, &HalvixColors::text, true);
  bannerText->setObjectName(QStringLiteral("location-banner-text"));
  bannerRow->addWidget(bannerText, 1);
  m_column->addWidget(banner);
  m_column->addSpacing(16);

  // Range filters.
  auto* filters = new LocationFilters;
  m_filters = filters;
  filters->setObjectName(QStringLiteral("location-filters"));
  auto* from = locationRangeField(t.text(tx::coreLocationFrom), "location-from");
  auto* to = locationRangeField(t.text(tx::coreLocationTo), "location-to");
  for (HalvixTextField* field : {from, to}) field->editor()->installEventFilter(this);
  // Loading is a coroutine that nobody here waits for. Its progress and outcome come back through
  // the controller's changed signal.
  auto* apply = new HalvixButton(t.text(tx::coreLocationApply), [this] {
    fireAndForget(m_controller->loadHistory(), QStringLiteral("location.history"));
  });
  apply->setObjectName(QStringLiteral("location-apply"));
  auto* reset = new HalvixButton(t.text(tx::coreLocationLast24h), [this] { m_controller->resetRange(); }, HalvixButtonVariant::ghost);
  reset->setObjectName(QStringLiteral("location-last24h"));
  filters->setParts(from, to, apply, reset);
  m_column->addWidget(filters);
  m_column->addSpacing(16);

  // Error card.
  auto* error = new LocationCard([this] { return locationWithAlpha(hv(this).alert, 0.16); });
  m_errorCard = error;
  error->setObjectName(QStringLiteral("location-error"));
  auto* errorRow = new QHBoxLayout(error);
  errorRow->setContentsMargins(14, 10, 8, 10);
  errorRow->setSpacing(10);
  errorRow->addWidget(new LocationIcon(LocationGlyph::errorOutline, 20, [this] { return hv(this).alert; }));
  m_errorText = locationLabel(QString(), 10, 500, &HalvixColors::alert, true);
  m_errorText->setObjectName(QStringLiteral("location-error-text"));
  errorRow->addWidget(m_errorText, 1);
  HalvixIconButtonOptions closeOptions;
  closeOptions.icon = HalvixGlyphs::icon(HalvixGlyph::close);
  closeOptions.tooltip = t.text(tx::commonClose);
  closeOptions.size = 32;
  closeOptions.onPressed = [this] { m_controller->clearError(); };
  auto* close = new HalvixIconButton(closeOptions);
  close->setObjectName(QStringLiteral("location-error-close"));
  errorRow->addWidget(close);
  m_column->addWidget(error);
  // This gap must stay directly after the error card: refresh() finds it as the next item of the
  // column and shrinks it to 0 while the card is hidden.
  m_column->addSpacing(16);
  error->hide();

  // Layer chips.
  m_chips = new QWidget;
  m_chips->setObjectName(QStringLiteral("location-chips"));
  auto* chipFlow = new HalvixFlowLayout(12, 8, m_chips);
  chipFlow->setContentsMargins(0, 0, 0, 0);
  // The click asks the controller to switch, and the chip's look follows from refresh(). The
  // controller thus stays the only holder of the state, and the values given here last only until
  // the first refresh.
  auto* track = new HalvixChip(t.text(tx::coreLocationShowTrack), HalvixTone::primary, true,
                               [this] { m_controller->setShowTrack(!m_controller->showTrack()); });
  track->setObjectName(QStringLiteral("location-chip-track"));
  auto* heat = new HalvixChip(t.text(tx::coreLocationHeatmap), HalvixTone::primary, false,
                              [this] { m_controller->setShowHeat(!m_controller->showHeat()); });
  heat->setObjectName(QStringLiteral("location-chip-heat"));
  chipFlow->addWidget(track);
  chipFlow->addWidget(heat);
  m_column->addWidget(m_chips);
  m_column->addSpacing(16);

  // Map frame.
  auto* frame = new LocationCard([this] { return hv(this).surface; });
  frame->setBordered(true);
  m_frame = frame;
  m_frame->setObjectName(QStringLiteral("location-map-frame"));
  auto* frameColumn = new QVBoxLayout(m_frame);
  frameColumn->setContentsMargins(1, 1, 1, 1);
  m_fullscreenOpen = locationLabel(t.text(tx::coreLocationFullscreenOpen), 11, 500, &HalvixColors::textMuted, true);
  m_fullscreenOpen->setObjectName(QStringLiteral("location-fullscreen-open"));
  m_fullscreenOpen->setAlignment(Qt::AlignCenter);
  // Lets the label paint the window colour of its palette, which refresh() sets to a translucent
  // tint. Without it that tint would not show.
  m_fullscreenOpen->setAutoFillBackground(true);
  frameColumn->addWidget(m_fullscreenOpen);
  m_fullscreenOpen->hide();
  m_column->addWidget(m_frame);
  m_column->addSpacing(20);

  // Summary.
  // A plain panel: a glass one would render the map behind it on every paint.
  auto* summary = new LocationCard([this] { return hv(this).surface; });
  summary->setBordered(true);
  m_summary = summary;
  m_summary->setObjectName(QStringLiteral("location-summary"));
  (new QVBoxLayout(m_summary))->setContentsMargins(16, 16, 16, 16);
  m_column->addWidget(m_summary);
  m_column->addSpacing(24);
  m_column->addStretch(1);

  DashboardScaffoldOptions options;
  options.titleText = tx::coreLocationTrackingTitle;
  options.currentRoute = kLocationRoute;
  options.body = m_scroll;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);

  // Full screen covers the whole page, the dashboard's frame included.
  auto* overlay = new LocationCard([] { return QColor(0, 0, 0, 153); }, this);
  overlay->setRadius(0);
  m_overlay = overlay;
  m_overlay->setObjectName(QStringLiteral("location-overlay"));
  m_overlay->hide();
  showFullscreen(m_controller->fullscreen());
}

void UserLocationMapScreen::rebuild() {
  // Every text of the page is written when it is built: a new language
  // builds it again, with a new map instance that reports ready anew.
  m_controller->onMapReplaced();
  // The old page's widgets still send events while they go (the viewport's
  // hide and resize reach the filter): nothing may point at them by then.
  m_scroll = nullptr;
  m_filters = nullptr;
  delete m_scaffold;
  delete m_overlay;
  // A widget can hold only one layout, so the old one must go before build() installs the next.
  delete layout();
  m_scaffold = nullptr;
  m_overlay = nullptr;
  m_inlineStack = nullptr;
  m_overlayStack = nullptr;
  // refresh() takes a null summary as the sign that there is no page to write to. The pointer is
  // set again in build(), before the first refresh.
  m_summary = nullptr;
  build();
}

// Asks for a day and then for a time, and sets the bound only if both were given; cancelling
// either leaves the range as it was. The screen can be destroyed while a picker is open, so the
// guarded pointer is tested after each wait, before any member is touched.
QCoro::Task<> UserLocationMapScreen::pickDateTime(bool start) {
  QPointer<UserLocationMapScreen> self(this);
  const QDateTime now = Clock::instance().nowUtc().toLocalTime();
  const QDateTime initial = start ? m_controller->rangeStart() : m_controller->rangeEnd();
  // A bound that was never set falls back to the last 24 hours: the present for the end and 86400
  // seconds earlier for the start.
  const QDateTime current = initial.isValid() ? initial : (start ? now.addSecs(-86400) : now);
  const QDate first = now.addSecs(-qint64(pickerDaysBack) * 86400).date();
  // Tomorrow is still allowed, so the end of the range can be set past the present moment.
  const QDate last = now.addDays(1).date();
  std::optional<QDate> day;
  if (locationDayPrompt()) {
    day = co_await locationDayPrompt()(current.date(), first, last);
  } else {
    const HalvixPickers::DayPick pick{QString(), AppLocalizations::of(this).text(tx::commonOk), current.date(), first, last,
                                      QStringLiteral("location-calendar")};
    day = co_await HalvixPickers::pickDay(this, pick);
  }
  if (!self || !day) co_return;
  const QTime initialTime(current.time().hour(), current.time().minute());
  std::optional<QTime> time;
  if (locationTimePrompt()) {
    time = co_await locationTimePrompt()(initialTime);
  } else {
    const HalvixPickers::TimePick pick{QString(), AppLocalizations::of(this).text(tx::commonOk), initialTime,
                                       QStringLiteral("location-clock")};
    time = co_await HalvixPickers::pickTime(this, pick);
  }
  if (!self || !time) co_return;
  // Seconds are set to 0, since the picker gives only hours and minutes: 14:05 becomes 14:05:00
  // local time.
  const QDateTime picked(*day, QTime(time->hour(), time->minute(), 0));
  if (start)
    m_controller->setRangeStart(picked);
  else
    m_controller->setRangeEnd(picked);
}

// The controller decides first. If the mode was already the wanted one nothing is rebuilt, and the
// map on screen keeps its place.
void UserLocationMapScreen::toggleFullscreen(bool on) {
  if (m_controller->toggleFullscreen(on)) showFullscreen(on);
}

// Back closes full screen first and keeps the page; only a second back leaves it. True means the
// route may go.
bool UserLocationMapScreen::handleBack() {
  if (!m_controller->fullscreen()) return true;
  toggleFullscreen(false);
  return false;
}

void UserLocationMapScreen::focusOnLiveLocation() {
  m_controller->updateCameraToLatest();
  // The map frame into view, its top at a tenth of the viewport.
  const int target = std::clamp(m_frame->y() - int(0.1 * m_scroll->viewport()->height()), 0,
                                m_scroll->verticalScrollBar()->maximum());
  // No start value is set, so the movement begins at the current scroll position. The animation
  // deletes itself when it stops, or goes with the screen.
  auto* scroll = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
  scroll->setDuration(350);
  scroll->setEasingCurve(QEasingCurve::InOutCubic);
  scroll->setEndValue(target);
  scroll->start(QAbstractAnimation::DeleteWhenStopped);
}

// In full screen the map already fills the view, so only the camera moves. On the page the map is
// scrolled into view as well.
void UserLocationMapScreen::handleCenterOnLatest(bool fromFullscreen) {
  if (!m_controller->latestLocation()) return;
  if (fromFullscreen)
    m_controller->updateCameraToLatest();
  else
    focusOnLiveLocation();
}

// Tears down the map of one mode and builds that of the other, together with its two buttons. It
// only follows the mode held by the controller: toggleFullscreen() calls it after a change, and
// build() to set up the mode already in force.
void UserLocationMapScreen::showFullscreen(bool on) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const auto makeStack = [&](bool full, QWidget* parent) {
    auto* toggle = new LocationMapActionButton(full ? LocationGlyph::exitFullscreen : LocationGlyph::fullscreen,
                                               full ? t.text(tx::coreLocationExitFullscreen) : t.text(tx::coreLocationViewFullscreen),
                                               [this, full] { toggleFullscreen(!full); });
    toggle->setObjectName(QStringLiteral("location-fullscreen"));
    auto* center = new LocationMapActionButton(LocationGlyph::myLocation, t.text(tx::coreLocationCenterLatest),
                                               [this, full] { handleCenterOnLatest(full); });
    center->setObjectName(QStringLiteral("location-center"));
    auto* stack = new LocationMapStack(makeMap(nullptr), toggle, center, parent);
    stack->setObjectName(full ? QStringLiteral("location-map-stack-fullscreen") : QStringLiteral("location-map-stack"));
    return stack;
  };
  // Only one map instance exists at a time: the old one goes before the new one is made.
  if (on) {
    delete m_inlineStack;
    m_inlineStack = nullptr;
    m_fullscreenOpen->show();
    auto* card = new LocationCard([this] { return hv(this).surface; }, m_overlay);
    card->setObjectName(QStringLiteral("location-overlay-card"));
    card->setRadius(18);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    auto* stack = makeStack(true, card);
    cardColumn->addWidget(stack);
    m_overlayStack = stack;
    m_overlayMap = static_cast<LocationMapStack*>(stack)->map();
    // The geometry is set before the overlay is shown, with the card 16 px inside it on each side.
    // relayout() repeats both whenever the screen's size changes.
    m_overlay->setGeometry(rect());
    card->setGeometry(rect().adjusted(16, 16, -16, -16));
    m_overlay->show();
    m_overlay->raise();
  } else {
    // The stack's parent is the white-space card around it, which goes as well. That clears the
    // overlay map's pointer, so mapView() turns to the inline map made below.
    if (m_overlayStack) delete m_overlayStack->parentWidget();
    m_overlayStack = nullptr;
    m_overlay->hide();
    m_fullscreenOpen->hide();
    auto* stack = makeStack(false, m_frame);
    m_frame->layout()->addWidget(stack);
    m_inlineStack = stack;
    m_inlineMap = static_cast<LocationMapStack*>(stack)->map();
  }
  refresh();
}

QString UserLocationMapScreen::fieldText(const QDateTime& at, const QString& localeName) {
  return at.isValid() ? stamp(at, localeName) : QString();
}

namespace {

// A language's medium date and time of day as ICU writes them, made once per
// language: a pattern generator reads the language's whole calendar data,
// which a live point arriving every few seconds should not pay again.
struct StampFormats {
  std::unique_ptr<icu::SimpleDateFormat> day;
  std::unique_ptr<icu::SimpleDateFormat> time;
};

const StampFormats& stampFormats(const QString& localeName) {
  // References into a std::map stay valid when more languages are added, so the caller may hold on
  // to the result. A language whose formats could not be made is stored too, with null pointers,
  // and is not tried again.
  static std::map<QString, StampFormats> made;
  const auto found = made.find(localeName);
  if (found != made.end()) return found->second;
  // Arabic is written in Western digits like the rest of the app.
  QByteArray name = localeName.toLatin1();
  if (localeName == QLatin1String("ar")) name += "@numbers=latn";
  const icu::Locale locale(name.constData());
  StampFormats formats;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
  const auto format = [&](const char* skeleton) -> std::unique_ptr<icu::SimpleDateFormat> {
    UErrorCode s = U_ZERO_ERROR;
    // A skeleton names only the wanted parts, and ICU puts them in the language's order. If this
    // call fails, the constructor below sees the failed status, so the single test after it covers
    // both.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), s);
    auto dateFormat = std::make_unique<icu::SimpleDateFormat>(pattern, locale, s);
    if (U_FAILURE(s)) return nullptr;
    return dateFormat;
  };
  if (U_SUCCESS(status) && generator) {
    formats.day = format("yMMMd");
    // The j stands for the language's preferred hour form, so five past two in the afternoon is
    // written with a 12-hour or a 24-hour clock as is usual there.
    formats.time = format("jm");
  }
  return made.emplace(localeName, std::move(formats)).first->second;
}

}  // namespace

QString UserLocationMapScreen::stamp(const QDateTime& at, const QString& localeName) {
  // The locale's own patterns for a medium date and a time of day.
  const StampFormats& formats = stampFormats(localeName);
  // If ICU gave no format for the language, a plain numeric form in local time takes its place, so
  // a time is still shown.
  if (!formats.day || !formats.time) return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  const auto formatted = [&](const icu::SimpleDateFormat& format) {
    icu::UnicodeString out;
    format.format(UDate(double(at.toMSecsSinceEpoch())), out);
    // ICU's buffer need not end in a zero, so the length is passed along. Both sides use 16-bit
    // units, and the text is copied before the ICU string goes.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
  };
  return formatted(*formats.day) + QLatin1Char(' ') + formatted(*formats.time);
}

// Lists what is known of the latest position, in display order. Readings the position lacks are
// left out rather than shown as zero, and the recording time appears only if it differs from the
// reported one. refreshSummary() uses this list too, minus the entries it shows as tiles.
QList<std::pair<QString, QString>> UserLocationMapScreen::latestDetailEntries() const {
  const std::optional<UserLocation> latest = m_controller->latestLocation();
  if (!latest) return {};
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString locale = t.localeName();
  QList<std::pair<QString, QString>> entries;
  entries.append({t.text(tx::coreLocationLatitude), locationFixed(t, latest->latitude, 6)});
  entries.append({t.text(tx::coreLocationLongitude), locationFixed(t, latest->longitude, 6)});
  entries.append({t.text(tx::coreLocationUpdated), stamp(latest->reportedAtUtc, locale)});
  if (latest->accuracyMeters)
    entries.append({t.text(tx::coreLocationAccuracy), locationFixed(t, *latest->accuracyMeters, 1) + QStringLiteral(" m")});
  if (latest->altitudeMeters)
    entries.append({t.text(tx::coreLocationAltitude), locationFixed(t, *latest->altitudeMeters, 1) + QStringLiteral(" m")});
  if (latest->speedMetersPerSecond)
    entries.append({t.text(tx::coreLocationSpeed), locationFixed(t, *latest->speedMetersPerSecond, 1) + QStringLiteral(" m/s")});
  if (latest->batteryLevelPercent)
    entries.append({t.text(tx::coreLocationBattery), locationFixed(t, *latest->batteryLevelPercent, 0) + QStringLiteral("%")});
  if (!latest->platform.isEmpty()) entries.append({t.text(tx::coreLocationPlatform), locationPlatformName(latest->platform)});
  if (!latest->userId.isEmpty()) entries.append({t.text(tx::coreLocationUserId), latest->userId});
  if (!latest->id.isEmpty()) entries.append({t.text(tx::coreLocationLocationId), latest->id});
  if (latest->createdAtUtc && *latest->createdAtUtc != latest->reportedAtUtc)
    entries.append({t.text(tx::coreLocationRecordedAt), stamp(*latest->createdAtUtc, locale)});
  return entries;
}

void UserLocationMapScreen::refreshSummary() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // What the summary says, part by part: a live point changes the values
  // only, and those are set in place; the parts are built anew only when
  // which of them show changes (or the texts' language or colours).
  QStringList shape{c.textMuted.name(), t.text(tx::coreLocationLatestPosition)};
  QStringList values;
  const std::optional<UserLocation> latest = m_controller->latestLocation();
  QList<std::pair<QString, QString>> detailEntries;
  if (latest) {
    shape << t.text(tx::coreLocationLatitude) << t.text(tx::coreLocationLongitude);
    values << locationFixed(t, latest->latitude, 5) << locationFixed(t, latest->longitude, 5);
    if (latest->speedMetersPerSecond) {
      shape << t.text(tx::coreLocationSpeed);
      values << locationFixed(t, *latest->speedMetersPerSecond, 1) + QStringLiteral(" m/s");
    }
    if (latest->batteryLevelPercent) {
      shape << t.text(tx::coreLocationBattery);
      values << locationFixed(t, *latest->batteryLevelPercent, 0) + QStringLiteral("%");
    }
    // These four already have tiles, so they are left out of the details. They are recognised by
    // their translated names, which are the same lookups that latestDetailEntries() uses.
    const QStringList skipped = {t.text(tx::coreLocationLatitude), t.text(tx::coreLocationLongitude),
                                 t.text(tx::coreLocationSpeed), t.text(tx::coreLocationBattery)};
    for (const auto& [name, value] : latestDetailEntries()) {
      if (skipped.contains(name)) continue;
      shape << name;
      detailEntries.append({name, value});
    }
  } else {
    shape << t.text(tx::coreLocationNoRecords);
  }
  const std::optional<int> total = m_controller->totalCount();
  const auto detailText = [&c](const QString& name, const QString& value) {
    // The details are rich text, so name and value are escaped; a "<" in an id or platform would
    // otherwise be read as markup. The three arguments are filled in with one call, so a "%1"
    // inside a value is not replaced in turn.
    return QStringLiteral("<span style=\"color:%1\">%2: </span><span style=\"font-weight:600\">%3</span>")
        .arg(c.textMuted.name(), name.toHtmlEscaped(), value.toHtmlEscaped());
  };
  const QString showingText =
      total ? t.text(tx::coreLocationShowingPoints, int(m_controller->points().size()), *total) : QString();
  shape << (total ? QStringLiteral("total") : QString());
  // The labels can be reused only if the same parts show, their count agrees and none has been
  // destroyed. With latitude, longitude and speed as tiles, three details and a total, seven
  // labels are expected. Labels deleted with an old page read as null here and lead to new parts.
  const bool sameParts = shape == m_summaryShape &&
                         m_summaryValues.size() == values.size() + detailEntries.size() + (total ? 1 : 0) &&
                         std::all_of(m_summaryValues.cbegin(), m_summaryValues.cend(), [](const auto& l) { return !l.isNull(); });
  if (sameParts) {
    // The labels are filled by position, so this order of tiles, details and total must match the
    // order in which they are appended below.
    qsizetype at = 0;
    for (const QString& value : values) m_summaryValues[at++]->setText(value);
    for (const auto& [name, value] : detailEntries) m_summaryValues[at++]->setText(detailText(name, value));
    if (total) m_summaryValues[at++]->setText(showingText);
    return;
  }
  m_summaryShape = shape;
  m_summaryValues.clear();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = locationLabel(t.text(tx::coreLocationLatestPosition), 12, 700, &HalvixColors::text);
  title->setObjectName(QStringLiteral("location-summary-title"));
  column->addWidget(title);
  column->addSpacing(12);
  if (latest) {
    auto* tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("location-metrics"));
    auto* tileFlow = new HalvixFlowLayout(10, 10, tiles);
    tileFlow->setContentsMargins(0, 0, 0, 0);
    const auto tile = [&](LocationGlyph glyph, const QString& name, const QString& value) {
      auto* content = new QWidget;
      auto* row = new QHBoxLayout(content);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(10);
      row->addWidget(new LocationIcon(glyph, 20, [this] { return hv(this).primary; }));
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      texts->addWidget(locationLabel(name, 8.5, 600, &HalvixColors::textMuted));
      QLabel* shown = locationLabel(value, 11.5, 700, &HalvixColors::text);
      m_summaryValues.append(shown);
      texts->addWidget(shown);
      row->addLayout(texts);
      auto* surface = new LocationCard([this] { return hv(this).bgAlt; });
      surface->setBorderColor([this] { return locationWithAlpha(hv(this).primary, 0.25); });
      surface->setObjectName(QStringLiteral("location-metric"));
      auto* padding = new QVBoxLayout(surface);
      padding->setContentsMargins(14, 12, 14, 12);
      padding->addWidget(content);
      tileFlow->addWidget(surface);
    };
    // Reads the values in the order they were collected above: latitude, longitude, then speed and
    // battery if present. The conditions here must stay the same as there, or a tile would show
    // another one's value.
    qsizetype value = 0;
    tile(LocationGlyph::myLocation, t.text(tx::coreLocationLatitude), values[value++]);
    tile(LocationGlyph::place, t.text(tx::coreLocationLongitude), values[value++]);
    if (latest->speedMetersPerSecond) tile(LocationGlyph::speed, t.text(tx::coreLocationSpeed), values[value++]);
    if (latest->batteryLevelPercent) tile(LocationGlyph::battery, t.text(tx::coreLocationBattery), values[value++]);
    column->addWidget(tiles);
    column->addSpacing(14);
    auto* details = new QWidget;
    details->setObjectName(QStringLiteral("location-details"));
    auto* detailFlow = new HalvixFlowLayout(16, 6, details);
    detailFlow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [name, value] : detailEntries) {
      auto* entry = new QLabel(detailText(name, value));
      entry->setFont(locationFont(entry, 10, 400));
      entry->setTextFormat(Qt::RichText);
      entry->setObjectName(QStringLiteral("location-detail"));
      m_summaryValues.append(entry);
      detailFlow->addWidget(entry);
    }
    column->addWidget(details);
  } else {
    auto* none = locationLabel(t.text(tx::coreLocationNoRecords), 10, 400, &HalvixColors::textMuted, true);
    none->setObjectName(QStringLiteral("location-summary-empty"));
    column->addWidget(none);
  }
  if (total) {
    column->addSpacing(10);
    auto* showing = locationLabel(showingText, 9, 400, &HalvixColors::textMuted, true);
    showing->setObjectName(QStringLiteral("location-showing"));
    m_summaryValues.append(showing);
    column->addWidget(showing);
  }
  // The old parts go before the new ones are added, so the panel holds one body. On the first run
  // nothing is found, and deleting null does nothing.
  delete m_summary->findChild<QWidget*>(QStringLiteral("location-summary-body"), Qt::FindDirectChildrenOnly);
  body->setObjectName(QStringLiteral("location-summary-body"));
  m_summary->layout()->addWidget(body);
}

bool UserLocationMapScreen::pulsing() const { return m_pulseTimer.isActive(); }

// The dot pulses while it can be seen and this computer is tracking, in a
// few steps a second: the ring's growth reads the same, and the map is not
// drawn sixty times a second for it.
void UserLocationMapScreen::followPulse() {
  // The position is needed too, since without one there is no dot to pulse. This is asked again
  // after each refresh and whenever the page is shown or hidden.
  const bool wanted = m_onScreen && m_onScreen->isShown() && UserLocationService::instance().isTracking().value() &&
                      m_controller->latestLocation().has_value();
  // Leaves a running pulse alone. Without this, each live point would restart it and the ring
  // would jump back to its beginning.
  if (wanted == pulsing()) return;
  if (!wanted) {
    m_pulseTimer.cancel();
    // Puts the ring back to its starting phase, so it does not stay frozen halfway through its
    // growth.
    if (MapView* map = mapView()) map->setPulsePhase(0);
    return;
  }
  m_pulseStart = Clock::instance().monotonicMs();
  m_pulseTimer = Clock::instance().startTimer(Millis(pulseStepMs), true, this, [this] {
    // The phase comes from the time passed and not from a count of steps, so a late step does not
    // slow the pulse. The remainder makes it start over after pulseMs; halfway through a round the
    // phase is 0.5, and it stays below 1.
    const qint64 into = (Clock::instance().monotonicMs() - m_pulseStart) % pulseMs;
    if (MapView* map = mapView()) map->setPulsePhase(static_cast<qreal>(into) / pulseMs);
  });
}

// Gives the map its layers. Path and heat cells are built from the whole list of points, so each
// is set again only when something it depends on has changed; markers and the dot are set every
// time.
void UserLocationMapScreen::refreshLayers() {
  const QColor primary = hv(this).primary;
  MapView* map = mapView();
  if (!map) return;
  const quint64 revision = m_controller->pointsRevision();
  // What the path depends on: the map instance, the points, the switch and the colour. A new
  // source of change for the path must be added here, or the map would keep the old lines.
  const LayerSource lines{map, revision, m_controller->showTrack(), primary.rgba(), QString()};
  if (m_linesFrom != lines) {
    map->setPolylines(m_controller->buildPolylines(primary));
    m_linesFrom = lines;
  }
  // The heat cells count the latest position once more.
  QString latest;
  if (m_controller->showHeat())
    if (const std::optional<UserLocation> at = m_controller->latestLocation())
      latest = at->id + u'|' + QString::number(at->latitude, 'g', 17) + u'|' + QString::number(at->longitude, 'g', 17);
  const LayerSource heat{map, revision, m_controller->showHeat(), 0, latest};
  if (m_heatFrom != heat) {
    map->setHeatCells(m_controller->buildHeatMarkers());
    m_heatFrom = heat;
  }
  map->setMarkers(m_controller->buildMarkers());
  map->setPulseDot(m_controller->buildPulseDot(primary));
  followPulse();
}

// Writes the controller's whole state into the widgets, whatever it was that changed. It can be
// called at any time and as often as needed, and returns at once while there is no page.
void UserLocationMapScreen::refresh() {
  if (!m_summary) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* header = static_cast<LocationHeader*>(m_header);
  header->title->setText(t.text(tx::coreLocationTitle));
  auto* menu = qobject_cast<HalvixDropdown*>(header->menu);
  const std::optional<QString>& name = m_controller->displayName();
  if (menu) {
    // The menu stays hidden until a name is known. The header leaves no room for it then, so
    // relayout() at the end has to arrange the header again.
    menu->setVisible(name.has_value());
    if (name) {
      QComboBox* combo = menu->combo();
      combo->setItemText(0, *name);
      combo->setItemText(1, t.text(tx::coreLocationFocusLiveMap));
      QFont bold = combo->font();
      bold.setWeight(QFont::DemiBold);
      combo->setItemData(0, bold, Qt::FontRole);
    }
  }
  const bool tracking = UserLocationService::instance().isTracking().value();
  m_banner->findChild<QWidget*>(QStringLiteral("location-banner-on"))->setVisible(tracking);
  m_banner->findChild<QWidget*>(QStringLiteral("location-banner-off"))->setVisible(!tracking);
  m_banner->findChild<QLabel*>(QStringLiteral("location-banner-text"))
      ->setText(tracking ? t.text(tx::coreLocationTrackingActive) : t.text(tx::coreLocationTrackingDisabled));
  // The banner's fill is read from the tracking state only while painting, so it needs a repaint
  // to change colour.
  m_banner->update();

  auto* filters = static_cast<LocationFilters*>(m_filters);
  static_cast<HalvixTextField*>(filters->from)->setText(fieldText(m_controller->rangeStart(), t.localeName()));
  static_cast<HalvixTextField*>(filters->to)->setText(fieldText(m_controller->rangeEnd(), t.localeName()));
  // Neither button can start another load while one is running.
  filters->apply->setEnabled(!m_controller->loading());
  filters->reset->setEnabled(!m_controller->loading());

  const std::optional<QString>& error = m_controller->error();
  m_errorCard->setVisible(error.has_value());
  // The gap after the card goes with it.
  if (auto* gap = m_column->itemAt(m_column->indexOf(m_errorCard) + 1); gap && gap->spacerItem())
    gap->spacerItem()->changeSize(0, error ? 16 : 0);
  m_errorText->setText(error.value_or(QString()));

  m_chips->findChild<HalvixChip*>(QStringLiteral("location-chip-track"))->setSelected(m_controller->showTrack());
  m_chips->findChild<HalvixChip*>(QStringLiteral("location-chip-heat"))->setSelected(m_controller->showHeat());

  QPalette openPalette = m_fullscreenOpen->palette();
  openPalette.setColor(QPalette::Window, locationWithAlpha(c.surfaceAlt, 0.4));
  openPalette.setColor(QPalette::WindowText, c.textMuted);
  m_fullscreenOpen->setPalette(openPalette);

  refreshLayers();
  // The map counts as empty only if there is neither a stored point nor a live one. A live
  // position outside the chosen range therefore keeps the empty text away.
  const bool empty = m_controller->points().isEmpty() && !m_controller->latestPoint();
  const bool hasLatest = m_controller->latestLocation().has_value();
  for (QWidget* stack : {m_inlineStack, m_overlayStack})
    if (stack) static_cast<LocationMapStack*>(stack)->show(m_controller->loading(), empty, t.text(tx::coreLocationNoRecords), hasLatest);
  refreshSummary();
  relayout();
  // Once the new parts have their sizes, the column is measured again.
  QTimer::singleShot(0, this, [self = QPointer<UserLocationMapScreen>(this)] {
    if (self) self->relayout();
  });
}

// Works out margins, widths and heights from the viewport's width and the screen's height. It
// returns early during a rebuild, when the old widgets can still send resize events.
void UserLocationMapScreen::relayout() {
  if (!m_scroll) return;
  const int available = m_scroll->viewport()->width();
  const int pageWidth = std::min(available, maxPageWidth);
  // From 700 px on the margin is 24, below that 16. A 500 px viewport leaves 468 for the content
  // unless maxPageWidth is smaller; once that limit applies, the spare width is split between both
  // sides and the column stays centred.
  const int pad = available >= 700 ? 24 : 16;
  const int content = std::min(maxPageWidth, std::max(0, available - 2 * pad));
  const int side = std::max(pad, (available - content) / 2);
  m_column->setContentsMargins(side, 16, side, 16);
  static_cast<LocationHeader*>(m_header)->setFixedWidth(content);
  static_cast<LocationHeader*>(m_header)->arrange(pageWidth);
  m_filters->setFixedWidth(content);
  static_cast<LocationFilters*>(m_filters)->arrange();
  const int screenHeight = height() > 0 ? height() : 0;
  // The map takes 55 percent of the screen's height, between 260 and 480: a height of 800 gives
  // 440, 400 would give 220 and is raised to 260, and 1000 is held at 480. Before the screen has a
  // height it is 320.
  m_frame->setFixedHeight(screenHeight > 0 ? std::clamp(int(0.55 * screenHeight), 260, 480) : 320);
  // The column is as tall as its parts at this width, so the scroll area
  // never squeezes it below them.
  m_page->setMinimumHeight(m_column->hasHeightForWidth() ? m_column->totalHeightForWidth(available)
                                                         : m_column->totalMinimumSize().height());
  if (m_overlay->isVisible()) {
    m_overlay->setGeometry(rect());
    if (auto* card = m_overlay->findChild<QWidget*>(QStringLiteral("location-overlay-card")))
      card->setGeometry(rect().adjusted(16, 16, -16, -16));
  }
}

void UserLocationMapScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// Watches the scroll viewport and the editors of both range fields. It only reacts and never
// swallows an event, so the watched widgets still handle it themselves.
bool UserLocationMapScreen::eventFilter(QObject* watched, QEvent* event) {
  if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize) relayout();
  if (event->type() == QEvent::MouseButtonRelease && m_filters) {
    auto* filters = static_cast<LocationFilters*>(m_filters);
    for (const bool start : {true, false}) {
      auto* field = static_cast<HalvixTextField*>(start ? filters->from : filters->to);
      // Releasing a mouse button over a field opens the picker for that bound. The picker runs as
      // a coroutine of its own, so the filter returns without waiting for it.
      if (watched == field->editor()) fireAndForget(pickDateTime(start), QStringLiteral("location.pick"));
    }
  }
  return QWidget::eventFilter(watched, event);
}
