/*
 * Builds a fixed-height tile for one device out of an icon badge, a status pill, a title, and an
 * optional subtitle and chips, and maps stored icon keys to SVG paths. The card's options hold the
 * values shown; a setter changes them and then touches the parts that depend on them. Badge and
 * pill keep a plain pointer back to the card and read its reach and colour while painting, so a
 * new reach needs a repaint but no copied state. The title and subtitle labels hold cut text,
 * rewritten from the full strings in the options after a resize or restyle.
 */
#include "core/design_system/widgets/halvix_device_card.h"

#include "core/design_system/device_reach_style.h"
#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "l10n/keys/a11y.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <tuple>
#include <utility>

namespace {

// The coloured icon tile that doubles as the quick action.
class DeviceCardIconBadge final : public QWidget, public HalvixAccessibleControl {
  Q_OBJECT
public:
  // Takes its own copy of the tap callback. Without one the badge cannot take keyboard focus, and
  // it reports itself to assistive technology as a graphic, not a button.
  DeviceCardIconBadge(const HvDeviceCard* card, QString asset, std::function<void()> onTap, bool busy,
                      std::optional<QString> tooltip)
      : m_card(card), m_asset(std::move(asset)), m_onTap(std::move(onTap)), m_busy(busy) {
    HalvixAccessibility::install();
    setObjectName(QStringLiteral("device-card-icon"));
    if (m_onTap) setFocusPolicy(Qt::StrongFocus);
    setFixedSize(58, 58);  // 50 plus 4 of padding on each side
    if (m_onTap || m_busy) {
      if (tooltip && !tooltip->isEmpty()) setToolTip(*tooltip);
      setCursor(Qt::PointingHandCursor);
    }
    // The clock runs from construction and gives the spinner its phase; the timer only asks for
    // repaints, about 60 a second, and runs only while the badge is busy.
    m_clock.start();
    m_tick.setInterval(16);
    QObject::connect(&m_tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // Goes through setBusy so that a badge created busy also starts its timer.
    setBusy(busy);
  }
  void setAsset(const QString& asset) {
    if (asset == m_asset) return;
    m_asset = asset;
    update();
  }
  // Has no check for an unchanged value: HvDeviceCard::setBusy filters repeats before calling it.
  void setBusy(bool busy) {
    m_busy = busy;
    HalvixAccessibility::notifyStateChanged(this);
    busy ? m_tick.start() : m_tick.stop();
    update();
  }
  // Busy counts even without a callback, so presses on a spinning badge do not fall through and
  // open the card.
  bool reacts() const { return m_onTap || m_busy; }
  // Named by what it does and the device it does it to (every card's
  // action reads alike), else by the card's title.
  HalvixAccessibleState accessibleState() const override {
    HalvixAccessibleState s;
    s.role = m_onTap ? QAccessible::Button : QAccessible::Graphic;
    s.name = toolTip().isEmpty() ? m_card->title() : HalvixTexts::current().text(tx::a11yControlFor, toolTip(), m_card->title());
    s.busy = m_busy;
    return s;
  }
  // Follows the same rule as mouse and keyboard: activation is ignored while busy, so an action
  // cannot be started twice.
  void accessibleActivate() override {
    if (!m_busy && m_onTap) m_onTap();
  }

protected:
  // The 50 px tile sits 4 px inside the 58 px widget, which leaves room for the glow and the focus
  // ring. On top goes either the 22 px spinner or the 26 px icon, both centred on (29, 29).
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    const HalvixStructure& s = c.s();
    const QColor col = m_card->reachColor();
    const QRectF box(4, 4, 50, 50);
    // 25 is half the tile, so a larger theme radius would gain nothing: a radius of 30 is cut to
    // 25 and gives a circle.
    const qreal radius = s.circularIcons ? 25 : std::min<qreal>(s.iconTileRadius, 25);
    const bool glow = s.glow && m_card->reach() == DeviceReach::cloud;
    QPainter p(this);
    p.drawPixmap(QPointF(0, 0), plate(col, radius, glow, s.gradientFills, devicePixelRatioF()));
    if (m_busy) {
      p.setRenderHint(QPainter::Antialiasing);
      HalvixSpinnerPaint::paint(p, QRectF(box.center() - QPointF(11, 11), QSizeF(22, 22)), col, 2, m_clock.elapsed());
    } else {
      p.drawPixmap(QPointF(box.center() - QPointF(13, 13)), HalvixGlyphs::cachedSvg(m_asset, 26, col, devicePixelRatioF()));
    }
    if (hasFocus()) {
      p.setRenderHint(QPainter::Antialiasing);
      // The ring lies 2 px outside the tile, with a radius 2 px larger to stay parallel to it, and
      // so still fits in the 4 px margin.
      HalvixAccessibility::paintFocusRing(p, HalvixPaint::roundedRect(box.adjusted(-2, -2, 2, 2), radius + 2), c.primary);
    }
  }
  // The tile behind the icon (glow, fill, gradient and outline) is the same
  // for every card of one colour, so it is drawn once and kept.
  static QPixmap plate(const QColor& col, qreal radius, bool glow, bool gradient, qreal dpr) {
    // Each input that changes the drawing must be part of this key, or cards with different looks
    // would share one picture. Size and pixel ratio are passed to the cache separately.
    const QString key = QStringLiteral("device-plate:%1:%2:%3:%4").arg(col.rgba()).arg(radius).arg(int(glow)).arg(int(gradient));
    return HalvixPaint::cachedPicture(key, QSize(58, 58), dpr, [&](QPainter& p) {
      const QRectF box(4, 4, 50, 50);
      if (glow) {
        HalvixShadow shadow{HalvixPaint::withAlpha(col, 0.55), {}, 14, -2};
        HalvixPaint::drawShadows(p, box, radius, {shadow});
      }
      // Inset by half of the 1.4 px outline, so that the stroke stays within the 50 px tile.
      const QPainterPath shape = HalvixPaint::roundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), radius);
      p.fillPath(shape, HalvixPaint::withAlpha(col, 0.14));
      if (gradient) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, HalvixPaint::withAlpha(col, 0.24));
        g.setColorAt(1, HalvixPaint::withAlpha(col, 0.06));
        p.fillPath(shape, g);
      }
      p.strokePath(shape, QPen(HalvixPaint::withAlpha(col, 0.55), 1.4));
    });
  }
  void keyPressEvent(QKeyEvent* event) override {
    // While busy the key does nothing but is still consumed, so it does not travel on to the card.
    if (m_onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
      if (!m_busy) m_onTap();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // A tile that reacts keeps its taps (and long presses) from the card.
    if (reacts()) event->accept();
    else QWidget::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!reacts()) return QWidget::mouseReleaseEvent(event);
    event->accept();
    // A release outside the badge does nothing, so a press can be cancelled by dragging away.
    if (!m_busy && m_onTap && rect().contains(event->position().toPoint())) m_onTap();
  }

private:
  // Not owned. The card passes itself in and holds the badge in its content, and the badge asks it
  // for title, reach and colour when needed.
  const HvDeviceCard* m_card;
  QString m_asset;
  std::function<void()> m_onTap;
  bool m_busy;
  QTimer m_tick;
  QElapsedTimer m_clock;
};

// A capsule with a coloured dot and one word. The width follows the text, and a pill squeezed
// below that width cuts the word with an ellipsis.
class DeviceCardStatusPill final : public QWidget {
public:
  // Without a label of the caller's, the pill shows the reach's text in the
  // current language, and follows a language change.
  DeviceCardStatusPill(const HvDeviceCard* card, std::optional<QString> label)
      : m_card(card), m_label(std::move(label)) {
    setObjectName(QStringLiteral("device-card-status"));
    // Maximum lets the layout make the pill narrower than its hint but not wider, so spare header
    // width goes to the stretch.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(this->label());
    connect(&HalvixTexts::instance(), &HalvixTexts::changed, this, [this] { relabel(); });
  }
  // Passing no label hands the word back to the reach, so later reach and language changes show
  // again.
  void setLabel(std::optional<QString> label) {
    if (label == m_label) return;
    m_label = std::move(label);
    relabel();
  }
  // The card's reach changed: the colour, and the word when it is the reach's.
  void reachChanged() {
    // A label of the caller's keeps its width, so a repaint for the colour is enough. The reach's
    // word may change length, which needs a new layout too.
    if (m_label) update();
    else relabel();
  }
  QString label() const { return m_label.value_or(HvDeviceCard::reachLabel(m_card->reach())); }
  QSize sizeHint() const override {
    const QFontMetricsF fm(font());
    // 18 is 9 px of padding on each side, 7 the dot, 5 the gap to the text. A word 40.2 px wide
    // gives 70.2, rounded up to 71 so that it is not cut by a fraction.
    return QSize(int(std::ceil(18 + 7 + 5 + fm.horizontalAdvance(label()))), int(std::ceil(fm.height() + 8)));
  }
  // The pill can shrink to its padding, dot and gap; the text gives way first.
  QSize minimumSizeHint() const override { return QSize(18 + 7 + 5, sizeHint().height()); }

protected:
  void paintEvent(QPaintEvent*) override {
    const QColor col = m_card->reachColor();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    // The capsule and its dot, alike on every card of one colour and size.
    const QString key = QStringLiteral("device-pill:%1:%2").arg(col.rgba()).arg(int(rtl));
    // Only the capsule and dot come from the cache. The word is drawn separately, since it differs
    // between cards of one colour.
    p.drawPixmap(QPointF(0, 0), HalvixPaint::cachedPicture(key, size(), devicePixelRatioF(), [&](QPainter& q) {
      q.setPen(Qt::NoPen);
      q.setBrush(HalvixPaint::withAlpha(col, 0.16));
      q.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
      q.setBrush(col);
      // visualRect mirrors the dot for right-to-left: in a 71 px pill it moves from x 9 to x 55,
      // again 9 px from its edge.
      q.drawEllipse(QStyle::visualRect(layoutDirection(), rect(), QRect(9, (height() - 7) / 2, 7, 7)));
    }));
    const QRect text = QStyle::visualRect(layoutDirection(), rect(), rect().adjusted(21, 0, -9, 0));
    // Laid out again only when the word, the room for it or the font changes. Colour is left out
    // because the painter's pen supplies it at drawing time.
    if (m_shownFor != std::tuple(label(), text.width(), font())) {
      m_shownFor = std::tuple(label(), text.width(), font());
      m_shown.setText(QFontMetricsF(font()).elidedText(label(), Qt::ElideRight, text.width()));
      // Plain text keeps a label with angle brackets from being read as markup.
      m_shown.setTextFormat(Qt::PlainText);
      m_shown.prepare(QTransform(), font());
    }
    p.setPen(col);
    p.setFont(font());
    const QSizeF shown = m_shown.size();
    // QRect::right() is one less than the true edge, hence the + 1. In a 71 px right-to-left pill
    // the text area covers 9 to 49, so the word ends at 50.
    const qreal x = rtl ? text.right() + 1 - shown.width() : text.left();
    p.drawStaticText(QPointF(x, text.top() + (text.height() - shown.height()) / 2.0), m_shown);
  }

private:
  // The word decides the size hint, so the layout must be told as well as the painter, and screen
  // readers get the new name.
  void relabel() {
    setAccessibleName(label());
    updateGeometry();
    update();
  }
  const HvDeviceCard* m_card;
  std::optional<QString> m_label;
  // The label as last drawn: laid out once, not on every frame.
  QStaticText m_shown;
  std::optional<std::tuple<QString, int, QFont>> m_shownFor;
};

}  // namespace

// Lower-casing and trimming come first so that the prefix test matches any spelling, and the
// prefix is removed while it still has its underscores. "Icon_Default_Main_Door" becomes
// "main_door", then "main-door", is rewritten to "door", and ends as assets/icons/doorrail.svg.
QString hvIotIconAsset(const std::optional<QString>& key) {
  QString k = key.value_or(QString()).toLower().trimmed();
  if (k.startsWith(QLatin1String("icon_default_"))) k = k.mid(13);
  k.replace(QLatin1Char('_'), QLatin1Char('-'));

  static const QList<std::pair<QStringList, QString>> rewrites = {
      {{"door-lock"}, "lock"},
      {{"main-door", "parking-door"}, "door"},
      {{"energy-meter"}, "power"},
      {{"game-console", "joystick"}, "remote"},
      {{"robot-vacuum"}, "socket"},
      {{"solar-panel"}, "power"},
      {{"tap-water", "sprinkler"}, "socket"},
      {{"microphone"}, "mic"},
      {{"sensor"}, "temperature"},
      {{"washing-machine", "refrigerator", "microwave", "oven"}, "socket"},
      {{"gps", "location"}, "socket"},
  };
  // The loop does not stop at a match, so a row's result could be caught by a row below it. No
  // target is a key of a later row now; keep that in mind when adding one.
  for (const auto& [from, to] : rewrites)
    if (from.contains(k)) k = to;

  // Built once, on the first call, by flattening the rows into one entry per key. If a key stood
  // in two rows, the later row would win.
  static const QHash<QString, QString> assets = [] {
    const QList<std::pair<QStringList, QString>> table = {
        {{"fan"}, "fan"},
        {{"lamp", "light", "bulb", "lamp-table"}, "lamp-table"},
        {{"lamp-wall"}, "lamp-wall"},
        {{"lamp-pendant"}, "lamp-pendant"},
        {{"light-strip", "strip"}, "light-strip"},
        {{"power-strip", "powerstrip", "multi-socket", "multisocket", "extension", "group"}, "power-strip"},
        {{"ac", "air", "aircon", "air-conditioner"}, "air-conditioner"},
        {{"heater", "radiator"}, "radiator"},
        {{"kettle"}, "kettle"},
        {{"coffee", "coffee-maker"}, "coffee-maker"},
        {{"toaster"}, "toaster"},
        {{"blender"}, "blender"},
        {{"juicer"}, "juicer"},
        {{"humidifier", "irrigation", "waterflow", "water-flow", "watervalve", "water-valve", "gardentap",
          "garden-tap", "plantwateringsensor", "plant-watering", "waterflowmeter", "watertanklevel"},
         "humidifier"},
        {{"radio", "tv"}, "radio"},
        {{"lock"}, "lock"},
        {{"camera"}, "camera"},
        {{"temperature", "temp", "thermostat"}, "temperature"},
        {{"flame", "flamedetector", "fire"}, "flame"},
        {{"gas", "gasdetector"}, "gas"},
        {{"smoke", "smokedetector"}, "smoke"},
        {{"curtain"}, "curtain"},
        {{"garage", "garagedoor"}, "garage"},
        {{"window"}, "window"},
        {{"doorrail", "door"}, "doorrail"},
        {{"blind", "blinds"}, "blind"},
        {{"voicehub", "voice", "mic", "assistant"}, "mic"},
        {{"remote", "ir"}, "remote"},
        {{"power", "plug", "printer", "pc", "computer", "monitor", "charger"}, "power"},
        {{"hub", "controller"}, "hub"},
        {{"switch"}, "switch"},
        {{"socket"}, "socket"},
    };
    QHash<QString, QString> out;
    for (const auto& [keys, asset] : table)
      for (const QString& key : keys) out.insert(key, asset);
    return out;
  }();
  return QStringLiteral("assets/icons/") + assets.value(k, QStringLiteral("socket")) + QStringLiteral(".svg");
}

QString HvDeviceCard::reachLabel(DeviceReach reach) {
  return DeviceReachStyle::label(reach, HalvixTexts::current());
}

// The base gets no child at first, because badge and pill need the card itself; the finished
// content is handed over with setChild. restyle comes last, when labels and pill exist to be
// styled.
HvDeviceCard::HvDeviceCard(Options options, QWidget* parent) : HvSurface(nullptr, parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("device-card"));
  auto* content = new QWidget;
  m_column = new QVBoxLayout(content);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  m_icon = new DeviceCardIconBadge(this, m_options.iconAsset, m_options.onIconTap, m_options.busy,
                                   m_options.iconTooltip);
  header->addWidget(m_icon, 0, Qt::AlignVCenter);
  header->addStretch(1);
  m_pill = new DeviceCardStatusPill(this, m_options.statusLabel);
  header->addWidget(m_pill, 0, Qt::AlignVCenter | Qt::AlignTrailing);
  m_column->addLayout(header);
  m_column->addSpacing(14);
  m_title = new HalvixTextLabel;
  m_title->setObjectName(QStringLiteral("device-card-title"));
  m_title->setText(m_options.title);
  // Lets the layout make the label narrower than its text, so a long name is cut and does not
  // force the card wider.
  m_title->setMinimumWidth(1);
  m_column->addWidget(m_title);
  m_column->addStretch(1);
  placeSubtitle();
  // The list is moved out of the options first, as placeMetrics stores it back there itself.
  placeMetrics(std::exchange(m_options.metrics, {}));
  setChild(content);
  setPadding(QMargins(16, 16, 16, 16));
  setFixedHeight(m_options.height);
  if (m_options.onTap) setOnTap(m_options.onTap);
  restyle();
}

// Worked out from the current theme on each call, so badge and pill pick up a new theme at their
// next paint.
QColor HvDeviceCard::reachColor() const { return DeviceReachStyle::color(reach(), hv(this)); }

void HvDeviceCard::setBusy(bool busy) {
  if (busy == m_options.busy) return;
  m_options.busy = busy;
  // The cast holds because the constructor is the one place that sets m_icon, and it creates this
  // type.
  static_cast<DeviceCardIconBadge*>(m_icon)->setBusy(busy);
}

void HvDeviceCard::setIconAsset(const QString& asset) {
  m_options.iconAsset = asset;
  static_cast<DeviceCardIconBadge*>(m_icon)->setAsset(asset);
}

void HvDeviceCard::setTitle(const QString& title) {
  if (title == m_options.title) return;
  m_options.title = title;
  // The label is not set directly: elideTexts writes the version that fits, and the options keep
  // the full title.
  elideTexts();
}

void HvDeviceCard::setSubtitle(const std::optional<QString>& subtitle) {
  if (subtitle == m_options.subtitle) return;
  m_options.subtitle = subtitle;
  // This only creates or removes the label. When one non-empty text replaces another it does
  // nothing, and elideTexts brings in the new text.
  placeSubtitle();
  elideTexts();
}

void HvDeviceCard::setReachable(bool reachable) {
  if (reachable == m_options.reachable) return;
  m_options.reachable = reachable;
  // Restyling covers the card's surface and labels; badge and pill paint themselves from the reach
  // and have to be told separately.
  restyle();
  m_icon->update();
  static_cast<DeviceCardStatusPill*>(m_pill)->reachChanged();
}

void HvDeviceCard::setStatusLabel(const std::optional<QString>& label) {
  m_options.statusLabel = label;
  static_cast<DeviceCardStatusPill*>(m_pill)->setLabel(label);
}

void HvDeviceCard::setMetrics(QList<QWidget*> metrics) { placeMetrics(std::move(metrics)); }

// The column holds the header, 14 px, the title, then 2 px and the subtitle
// when there is one, then 8 px and the metrics (or a stretch without them).
void HvDeviceCard::placeSubtitle() {
  // An empty string counts as no subtitle, so it leaves no blank row or gap behind.
  const bool wanted = m_options.subtitle && !m_options.subtitle->isEmpty();
  if (wanted == (m_subtitle != nullptr)) return;
  // The title is the anchor: the 2 px gap goes right after it and the subtitle after the gap. With
  // the title at index 2 they take 3 and 4.
  const int at = m_column->indexOf(m_title) + 1;
  if (!wanted) {
    delete m_subtitle;
    m_subtitle = nullptr;
    delete m_column->takeAt(at);  // its spacing
    return;
  }
  m_column->insertSpacing(at, 2);
  m_subtitle = new HalvixTextLabel;
  m_subtitle->setObjectName(QStringLiteral("device-card-subtitle"));
  m_subtitle->setText(*m_options.subtitle);
  m_subtitle->setMinimumWidth(1);
  m_column->insertWidget(at + 1, m_subtitle);
  styleSubtitle();
}

void HvDeviceCard::styleSubtitle() {
  if (m_subtitle)
    HalvixPaint::styleLabel(m_subtitle, HalvixPaint::font(QStringLiteral("Inter"), 400, 11.5), hv(this).textMuted);
}

// The card takes over the widgets in the list. If chips are already shown, the new ones go into
// the same container and the column stays as it is.
void HvDeviceCard::placeMetrics(QList<QWidget*> metrics) {
  if (m_metrics && !metrics.isEmpty()) {
    // The old chips are deleted before the new ones are added, so the new list must not contain a
    // widget that is still shown.
    for (QWidget* old : std::as_const(m_options.metrics)) delete old;
    for (QWidget* metric : metrics) m_metrics->layout()->addWidget(metric);
    m_options.metrics = std::move(metrics);
    return;
  }
  if (!m_metrics && metrics.isEmpty()) return;
  // The tail of the column: the stretch, or the spacing and the metrics.
  while (m_column->count() > 0) {
    QLayoutItem* last = m_column->itemAt(m_column->count() - 1);
    if (last->widget() == m_title || last->widget() == m_subtitle) break;
    delete m_column->takeAt(m_column->count() - 1);
  }
  // The old chips are children of this container and go with it.
  delete m_metrics;
  m_metrics = nullptr;
  m_options.metrics = std::move(metrics);
  if (m_options.metrics.isEmpty()) {
    m_column->addStretch(1);
    return;
  }
  m_column->addSpacing(8);
  // Chips that do not fit are cut at the card's edge, not scrolled.
  m_metrics = new QWidget;
  m_metrics->setObjectName(QStringLiteral("device-card-metrics"));
  auto* flow = new HalvixFlowLayout(10, 6, m_metrics);
  for (QWidget* metric : std::as_const(m_options.metrics)) flow->addWidget(metric);
  // Ignoring the height hint keeps many rows of chips from asking for more than the fixed card
  // height; the row gets what the other parts leave over.
  m_metrics->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  m_column->addWidget(m_metrics, 1);
}

void HvDeviceCard::restyle() {
  // setBackground and setBorderColor restyle the panel again.
  if (m_restyling) return HvSurface::restyle();
  // While the flag is set, nested calls go straight to the base, which stops the two setters below
  // from recursing into this method.
  m_restyling = true;
  const HalvixColors c = hv(this);
  const QColor col = DeviceReachStyle::color(reach(), c);
  setBackground(HalvixPaint::withAlpha(col, 0.05));
  // An offline card gets a fainter border, 26% opaque against 42%.
  setBorderColor(HalvixPaint::withAlpha(col, reach() == DeviceReach::offline ? 0.26 : 0.42));
  if (m_title) {
    HalvixPaint::styleLabel(m_title, HalvixPaint::font(QStringLiteral("Inter"), 700, 15.5, -0.2), c.text);
    // Must follow the font change, since the cut is measured with the label's font.
    elideTexts();
  }
  styleSubtitle();
  if (m_pill) m_pill->setFont(HalvixPaint::font(QStringLiteral("Inter"), 700, 10.5, 0.2));
  m_restyling = false;
  HvSurface::restyle();
}

// Starts from the full strings each time, never from the shortened label text, so a card that
// grows shows more of the name again. A label not yet laid out may have no width; at least 1 px is
// used then.
void HvDeviceCard::elideTexts() {
  // Start-aligned labels: a Latin name in a right-to-left card starts at the right.
  auto elide = [](HalvixTextLabel* label, const QString& text) {
    if (label) label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(1, label->width())));
  };
  elide(m_title, m_options.title);
  if (m_options.subtitle) elide(m_subtitle, *m_options.subtitle);
}

void HvDeviceCard::resizeEvent(QResizeEvent* event) {
  HvSurface::resizeEvent(event);
  // Runs after the base has handled the new size, because where the text is cut depends on the
  // label widths.
  elideTexts();
}

#include "halvix_device_card.moc"
