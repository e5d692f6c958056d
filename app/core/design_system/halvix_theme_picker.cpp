/*
 * Builds and paints the appearance picker: a flow of design chips, a flow of palette swatches, a
 * three-part mode control and a caption naming the choice. A click or a mode toggle goes to the
 * model, and sync() then sets every button from what the model reports, so the buttons never
 * decide the choice themselves. The buttons paint themselves from the theme in effect at paint
 * time, which is why a theme change needs little more than a repaint. The selected swatch's shadow
 * is drawn by a helper widget beside the picker, or by the swatch row when there is nowhere
 * outside to cast it. Button arrays are indexed by the enum values, and the mode segments by a
 * fixed order of light, system, dark.
 */
#include "core/design_system/halvix_theme_picker.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_shadow_layer.h"
#include "core/design_system/halvix_text_label.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kChipHeight = 32;
constexpr int kSwatchSize = 48;
constexpr int kSegmentHeight = 40;

// The three points are fractions of size around the centre, so the mark scales as a whole: at size
// 14 it runs from (-5.32, 0.28) through (-1.68, 3.92) to (5.32, -3.36). The painter keeps this pen
// and an empty brush afterwards, so callers set their own before drawing on.
void drawPickerCheck(QPainter& p, const QPointF& center, qreal size, const QColor& color, qreal width) {
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(center + QPointF(-0.38 * size, 0.02 * size));
  path.lineTo(center + QPointF(-0.12 * size, 0.28 * size));
  path.lineTo(center + QPointF(0.38 * size, -0.24 * size));
  p.drawPath(path);
}

// A checkable button with no exclusivity of its own: several chips could be checked at once, and
// sync() is what keeps just the model's design on.
class PickerChip final : public QAbstractButton {
public:
  explicit PickerChip(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
  }
  // The width is the text plus 12 px of padding on each side, and 22 px more while checked. A 60
  // px label asks for 84 px unchecked and 106 px checked, so the layout has to be told when the
  // state flips.
  QSize sizeHint() const override {
    const QFontMetrics fm(labelFont());
    const int check = isChecked() ? 22 : 0;
    return QSize(fm.horizontalAdvance(text()) + 24 + check, kChipHeight);
  }

protected:
  QFont labelFont() const { return HalvixPaint::font(HalvixFonts::inter(), 500, 14); }
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    const HalvixStructure& s = c.s();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // widget. A chip 32 px high gives a shape 31 px high, so a pill's radius is 15.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = s.pillButtons ? r.height() / 2 : s.controlRadius;
    const QPainterPath shape = HalvixPaint::roundedRect(r, radius);
    p.fillPath(shape, isChecked() ? c.primarySoft : c.surfaceAlt);
    p.setPen(QPen(isChecked() ? c.primary : c.border, 1));
    p.drawPath(shape);
    const QColor fg = isChecked() ? c.primary : c.text;
    QRectF textRect = r.adjusted(12, 0, -12, 0);
    // The check's centre sits 20 px from the starting edge and the text area gives up 22 px on
    // that same side, matching the extra width in sizeHint(). Right-to-left layouts mirror both,
    // so the mark still comes before the text.
    if (isChecked()) {
      const bool rtl = layoutDirection() == Qt::RightToLeft;
      const QPointF at(rtl ? r.right() - 20 : r.left() + 20, r.center().y());
      drawPickerCheck(p, at, 14, fg, 2);
      textRect = rtl ? textRect.adjusted(0, 0, -22, 0) : textRect.adjusted(22, 0, 0, 0);
    }
    p.setFont(labelFont());
    p.setPen(fg);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus())
      HalvixAccessibility::paintFocusRing(p, HalvixPaint::roundedRect(r.adjusted(1, 1, -1, -1), std::max<qreal>(0, radius - 1)),
                                          c.primary);
  }
};

// A colour circle with its palette's name beneath it. Like the chips it is not exclusive, and it
// relies on sync() for a single selection.
class PickerSwatch final : public QAbstractButton {
public:
  PickerSwatch(HalvixPalette palette, QWidget* parent) : QAbstractButton(parent), m_palette(palette) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
  }
  // Hides QWidget::palette(), which returns a QPalette, so callers need the PickerSwatch type and
  // not a plain widget pointer to get the colour palette.
  HalvixPalette palette() const { return m_palette; }
  // In the swatch's own coordinates, centred when the label is wider than the circle: a swatch 60
  // px wide puts it at x = 6. Painting, the row's shadow and the outside caster share this
  // rectangle, which keeps the shadow under the circle.
  QRectF circleRect() const { return QRectF((width() - kSwatchSize) / 2.0, 0, kSwatchSize, kSwatchSize); }
  QSize sizeHint() const override {
    const QFontMetrics fm(labelFont());
    return QSize(std::max(kSwatchSize, fm.horizontalAdvance(text())), kSwatchSize + 6 + fm.height());
  }

protected:
  QFont labelFont() const {
    const HalvixTextStyle& st = HalvixContext::textTheme().labelSmall;
    return HalvixPaint::font(HalvixFonts::inter(), st.weight, st.pixelSize);
  }
  void paintEvent(QPaintEvent*) override {
    // Every swatch shows its palette's dark brand gradient, whatever the brightness.
    const HalvixColors own = HalvixTokens::colors(m_palette, HalvixBrightness::dark);
    // The ring, focus ring and label use the theme in effect, since they must read against the
    // picker's surroundings and not against the swatch's own palette.
    const HalvixColors current = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = circleRect();
    p.setPen(Qt::NoPen);
    p.setBrush(own.brandGradient(circle));
    p.drawEllipse(circle);
    if (isChecked()) {
      p.setPen(QPen(current.text, 3));
      p.setBrush(Qt::NoBrush);
      // Insetting by half of the 3 px pen keeps the ring within the circle's edge; drawn on the
      // edge itself, half of it would fall outside and be cut at the top of the widget.
      p.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
      drawPickerCheck(p, circle.center(), 22, Qt::white, 2.6);
    }
    if (hasFocus() && !isChecked())
      HalvixAccessibility::paintFocusRing(p, [&] {
        QPainterPath ring;
        ring.addEllipse(circle.adjusted(1, 1, -1, -1));
        return ring;
      }(), current.primary);
    p.setPen(current.text);
    p.setFont(labelFont());
    p.drawText(QRectF(0, kSwatchSize + 6, width(), height() - kSwatchSize - 6), Qt::AlignHCenter | Qt::AlignTop, text());
  }

private:
  HalvixPalette m_palette;
};

// Without a parent to cast it in (a picker on its own), the row paints the
// selected swatch's shadow itself, within its bounds.
class PickerSwatchRow final : public QWidget {
public:
  using QWidget::QWidget;
  // Set by SwatchShadowCaster::follow(). While true the row paints nothing, so the shadow is not
  // drawn twice.
  bool shadowCastOutside = false;

protected:
  void paintEvent(QPaintEvent*) override {
    if (shadowCastOutside) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (QObject* o : children()) {
      // children() can hold the layout as well as swatches, so the cast picks out the swatches. It
      // is a dynamic_cast because PickerSwatch has no Q_OBJECT macro, which qobject_cast requires.
      auto* swatch = dynamic_cast<PickerSwatch*>(o);
      if (!swatch || !swatch->isChecked() || swatch->isHidden()) continue;
      const HalvixColors own = HalvixTokens::colors(swatch->palette(), HalvixBrightness::dark);
      // pos() moves the circle from the swatch's coordinates into the row's, where this painter
      // draws.
      const QRectF circle = swatch->circleRect().translated(swatch->pos());
      HalvixPaint::drawShadows(p, circle, kSwatchSize / 2.0, own.shadowMd);
    }
  }
};

// The selected swatch's shadow reaches past the picker's edges, where the
// picker's bounds would cut it into a box. It is cast instead from a stand-in
// for the swatch's circle in the picker's parent, stacked under the picker.
class SwatchShadowCaster final : public QObject {
public:
  // Parented to the picker and so deleted with it, while the widget it casts from belongs to the
  // picker's parent. The event filter tells it when the picker moves, shows, hides or changes
  // parent.
  SwatchShadowCaster(QWidget* picker, PickerSwatchRow* row) : QObject(picker), m_picker(picker), m_row(row) {
    picker->installEventFilter(this);
  }
  // The circle is a child of the picker's parent, so it would outlive the picker if it were not
  // deleted here. When that parent has already destroyed it, the QPointers are null and the
  // deletes do nothing.
  ~SwatchShadowCaster() override {
    delete m_layer.data();
    delete m_circle.data();
  }
  void watch(QWidget* swatch) { swatch->installEventFilter(this); }
  QWidget* circle() const { return m_circle; }

  // Works out the whole shadow state afresh on each call, so it can be called at any time and
  // repeated without harm. The swatches' checked states must be up to date first, because the
  // selected swatch is found from them.
  void follow() {
    QWidget* parent = m_picker ? m_picker->parentWidget() : nullptr;
    PickerSwatch* selected = nullptr;
    for (QObject* o : m_row->children())
      if (auto* s = dynamic_cast<PickerSwatch*>(o); s && s->isChecked() && !s->isHidden()) selected = s;
    // The order of the tests matters: parent is null when the picker is gone, so m_picker is not
    // dereferenced in that case. A picker without a parent also ends here, and its row then paints
    // the shadow.
    const bool cast = parent && selected && m_picker->isVisible();
    m_row->shadowCastOutside = cast;
    m_row->update();
    if (!cast) {
      // Hidden and kept, so the same widget serves again at the next cast.
      if (m_circle) m_circle->hide();
      return;
    }
    if (!m_circle) {
      m_circle = new QWidget(parent);
      m_circle->setObjectName(QStringLiteral("theme-picker-swatch-shadow"));
      // The circle is only there to carry a shadow, so mouse events pass through it to what lies
      // beneath in the parent.
      m_circle->setAttribute(Qt::WA_TransparentForMouseEvents);
      m_circle->setAttribute(Qt::WA_NoSystemBackground);
      m_circle->setFocusPolicy(Qt::NoFocus);
      m_layer = new HalvixShadowLayer(m_circle);
    } else if (m_circle->parentWidget() != parent) {
      // The circle must be a sibling of the picker for stackUnder() to work. setParent() also
      // hides the widget, which the show() below undoes.
      m_circle->setParent(parent);
    }
    const QRectF circle = selected->circleRect();
    // mapTo() needs an ancestor of the swatch, and the picker's parent is one through the row and
    // the picker. The 48 by 48 square with a corner radius of 24 gives the shadow a round outline.
    m_circle->setGeometry(QRect(selected->mapTo(parent, circle.topLeft().toPoint()), circle.size().toSize()));
    m_circle->stackUnder(m_picker);
    m_circle->show();
    m_layer->setShadows(HalvixTokens::colors(selected->palette(), HalvixBrightness::dark).shadowMd, kSwatchSize / 2.0);
  }

protected:
  // Sees events of the picker and the watched swatches, and returns false so that they still reach
  // their targets. The circle itself is not watched, so moving it in follow() does not lead back
  // here.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ParentChange:
        follow();
        break;
      default:
        break;
    }
    return false;
  }

private:
  QPointer<QWidget> m_picker;
  PickerSwatchRow* m_row;
  QPointer<QWidget> m_circle;
  QPointer<HalvixShadowLayer> m_layer;
};

// The automatic icon stands for the system mode; the constructor pairs the two.
enum class PickerModeIcon { light, automatic, dark };

class PickerSegment final : public QAbstractButton {
public:
  PickerSegment(PickerModeIcon icon, int index, QWidget* parent) : QAbstractButton(parent), m_icon(icon), m_index(index) {
    setCheckable(true);
    // Segments under one parent form an exclusive group: checking one clears the previous one, and
    // clicking the checked one leaves it on. Chips and swatches lack this and need sync() after a
    // click.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(labelFont());
    // The 18 px icon, the 8 px gap and 16 px of padding on each side. A 40 px label gives a width
    // of 98 px.
    return QSize(fm.horizontalAdvance(text()) + 18 + 8 + 32, kSegmentHeight);
  }

protected:
  QFont labelFont() const { return HalvixPaint::font(HalvixFonts::inter(), 500, 14); }
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    const HalvixStructure& s = c.s();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = s.pillButtons ? r.height() / 2 : s.controlRadius;
    // The outer corners are rounded, the inner joins square; the first segment sits at the start.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The index counts from the start of the row, so right-to-left layouts put index 2 at the left
    // end and index 0 at the right. The numbers assume three segments.
    const bool leftEnd = rtl ? m_index == 2 : m_index == 0;
    const bool rightEnd = rtl ? m_index == 0 : m_index == 2;
    const QPainterPath shape = HalvixPaint::roundedRect(r, leftEnd ? radius : 0, rightEnd ? radius : 0,
                                                        rightEnd ? radius : 0, leftEnd ? radius : 0);
    if (isChecked()) p.fillPath(shape, c.primarySoft);
    p.setPen(QPen(c.border, 1));
    p.drawPath(shape);
    const QColor fg = isChecked() ? c.primary : c.textMuted;
    const QFont font = labelFont();
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    const qreal total = 18 + 8 + textWidth;
    // Icon, gap and text are centred as one block. With a 40 px label in a 98 px segment the block
    // is 66 px wide and starts at 16: the icon spans 16 to 34 and the text starts at 42. Right to
    // left, the text starts at 16 and the icon at 64.
    const qreal x0 = r.center().x() - total / 2;
    const QRectF iconRect(rtl ? x0 + total - 18 : x0, r.center().y() - 9, 18, 18);
    drawIcon(p, iconRect, fg);
    p.setPen(fg);
    p.setFont(font);
    const QRectF textRect(rtl ? x0 : x0 + 26, r.top(), textWidth + 1, r.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    if (hasFocus()) HalvixAccessibility::paintFocusRing(p, shape, c.primary);
  }

private:
  void drawIcon(QPainter& p, const QRectF& r, const QColor& color) const {
    p.save();
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    switch (m_icon) {
      case PickerModeIcon::light: {
        p.drawEllipse(c, 3.6, 3.6);
        for (int i = 0; i < 8; ++i) {
          // Eight rays, 45 degrees apart, each from 6 to 8 px off the centre. With half the pen's
          // width they reach 8.8 px, just inside the 18 px icon box.
          const qreal a = i * M_PI / 4;
          p.drawLine(c + QPointF(std::cos(a) * 6, std::sin(a) * 6), c + QPointF(std::cos(a) * 8, std::sin(a) * 8));
        }
        break;
      }
      case PickerModeIcon::automatic: {
        p.drawEllipse(c, 8, 8);
        QPainterPath a;
        a.moveTo(c + QPointF(-3.4, 4));
        a.lineTo(c + QPointF(0, -4.4));
        a.lineTo(c + QPointF(3.4, 4));
        // The second moveTo() lifts the pen, so the crossbar of the A is a separate stroke and
        // does not join the right leg's foot.
        a.moveTo(c + QPointF(-2, 1));
        a.lineTo(c + QPointF(2, 1));
        p.drawPath(a);
        break;
      }
      case PickerModeIcon::dark: {
        QPainterPath moon;
        moon.addEllipse(c, 7.5, 7.5);
        QPainterPath bite;
        // Taking away a smaller disc shifted right and up (y grows downwards) leaves a crescent
        // that opens to the upper right.
        bite.addEllipse(c + QPointF(4.2, -3.6), 6.2, 6.2);
        p.drawPath(moon.subtracted(bite));
        break;
      }
    }
    p.restore();
  }

  PickerModeIcon m_icon;
  int m_index;
};

// Gives the label its object name only. The words come from setTexts(), the font and colour from
// restyle().
HalvixTextLabel* makePickerHeading(QWidget* parent, const char* key) {
  auto* label = new HalvixTextLabel(parent);
  label->setObjectName(QString::fromLatin1(key));
  return label;
}

}  // namespace

// The row must exist before the shadow caster, which keeps a pointer to it; members are
// initialised in the order the class declares them, not in the order written here. A null model is
// accepted: the picker is then built and clicks lead nowhere.
HalvixThemePicker::HalvixThemePicker(HalvixAppearanceModel* model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_designHeading(makePickerHeading(this, "theme-picker-design-heading")),
      m_colourHeading(makePickerHeading(this, "theme-picker-colour-heading")),
      m_appearanceHeading(makePickerHeading(this, "theme-picker-appearance-heading")),
      m_caption(makePickerHeading(this, "theme-picker-caption")),
      m_swatchRow(new PickerSwatchRow(this)),
      m_swatchShadow(new SwatchShadowCaster(this, static_cast<PickerSwatchRow*>(m_swatchRow))) {
  setObjectName(QStringLiteral("theme-picker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Kept to the top by a stretch below, not by aligning the column: an
  // aligned column is laid out at its one-row size and cuts the rows that wrap.

  column->addWidget(m_designHeading);
  column->addSpacing(10);
  auto* chips = new QWidget(this);
  auto* chipFlow = new HalvixFlowLayout(8, 8, chips);
  for (auto d : kHalvixDesigns) {
    auto* chip = new PickerChip(chips);
    chip->setObjectName(QStringLiteral("theme-picker-design-") + halvixName(d));
    connect(chip, &QAbstractButton::clicked, this, [this, d] {
      if (m_model) m_model->chooseDesign(d);
      sync();  // a tap on the selected chip must not clear it
    });
    chipFlow->addWidget(chip);
    m_chips[static_cast<int>(d)] = chip;
  }
  column->addWidget(chips);

  column->addSpacing(20);
  column->addWidget(m_colourHeading);
  column->addSpacing(10);
  auto* swatchFlow = new HalvixFlowLayout(14, 14, m_swatchRow);
  for (auto pal : kHalvixPalettes) {
    auto* swatch = new PickerSwatch(pal, m_swatchRow);
    swatch->setObjectName(QStringLiteral("theme-picker-palette-") + halvixName(pal));
    swatch->setText(HalvixPaletteMeta::label(pal));
    // The click has already toggled the swatch by the time this runs. sync() restores the model's
    // state, which also covers a second click on the selected swatch.
    connect(swatch, &QAbstractButton::clicked, this, [this, pal] {
      if (m_model) m_model->choosePalette(pal);
      sync();
    });
    swatchFlow->addWidget(swatch);
    static_cast<SwatchShadowCaster*>(m_swatchShadow)->watch(swatch);
    m_swatches[static_cast<int>(pal)] = swatch;
  }
  column->addWidget(m_swatchRow);

  column->addSpacing(20);
  column->addWidget(m_appearanceHeading);
  column->addSpacing(10);
  auto* segments = new QWidget(this);
  auto* segmentRow = new QHBoxLayout(segments);
  segmentRow->setContentsMargins(0, 0, 0, 0);
  segmentRow->setSpacing(0);
  // The positions 0, 1 and 2 are relied on by setTexts(), sync(), selectedMode() and
  // modeSegment(), so a new order here has to be made in those as well.
  const std::array<std::pair<HalvixThemeMode, PickerModeIcon>, 3> modes = {
      std::pair{HalvixThemeMode::light, PickerModeIcon::light}, std::pair{HalvixThemeMode::system, PickerModeIcon::automatic},
      std::pair{HalvixThemeMode::dark, PickerModeIcon::dark}};
  for (int i = 0; i < 3; ++i) {
    const HalvixThemeMode mode = modes[i].first;
    auto* segment = new PickerSegment(modes[i].second, i, segments);
    segment->setObjectName(QStringLiteral("theme-picker-mode-") + halvixName(mode));
    // A change of segment toggles two buttons; only the one going on is a choice. The comparison
    // with the current mode avoids handing the model a value it already has.
    connect(segment, &QAbstractButton::toggled, this, [this, mode](bool on) {
      if (on && m_model && m_model->mode() != mode) m_model->chooseMode(mode);
    });
    segmentRow->addWidget(segment);
    m_segments[i] = segment;
  }
  segmentRow->addStretch(1);
  column->addWidget(segments);
  column->addSpacing(12);
  column->addWidget(m_caption);
  column->addStretch(1);

  // Has to follow the three loops, because setTexts() and the sync() it ends with use every button
  // through the arrays.
  setTexts(HalvixThemePickerTexts{});
  if (m_model) connect(m_model, &HalvixAppearanceModel::changed, this, &HalvixThemePicker::sync);
  // sync() runs as well as restyle() because the caption is shown or hidden by whether the theme
  // has its extension.
  HalvixContext::onThemeChanged(this, [this] {
    restyle();
    sync();
  });
}

void HalvixThemePicker::setTexts(const HalvixThemePickerTexts& texts) {
  m_texts = texts;
  m_designHeading->setText(texts.design);
  m_colourHeading->setText(texts.colour);
  m_appearanceHeading->setText(texts.appearance);
  for (auto d : kHalvixDesigns) m_chips[static_cast<int>(d)]->setText(chipLabel(d));
  // Palettes share the designs' names, so the designs list is indexed by palette here and replaces
  // the labels set in the constructor.
  for (auto p : kHalvixPalettes) m_swatches[static_cast<int>(p)]->setText(texts.designs[static_cast<int>(p)]);
  m_segments[0]->setText(texts.modeLight);
  m_segments[1]->setText(texts.modeAuto);
  m_segments[2]->setText(texts.modeDark);
  for (auto* b : m_chips) b->updateGeometry();
  for (auto* b : m_segments) b->updateGeometry();
  // The caption names the design, palette and mode in these words too.
  sync();
}

// With the default texts the first design reads "Tidal · Glass". It reads m_texts, so setTexts()
// stores the new texts before asking for labels.
QString HalvixThemePicker::chipLabel(HalvixDesign design) const {
  return m_texts.designs[static_cast<int>(design)] + QStringLiteral(" \u00B7 ") + m_texts.structures[static_cast<int>(design)];
}

// Copies the model's state to the buttons, the shadow and the caption. It cannot loop back into
// the model: setChecked() does not emit clicked, which chips and swatches listen to, and the
// segment's toggled signal is blocked below.
void HalvixThemePicker::sync() {
  if (!m_model) return;
  for (auto d : kHalvixDesigns) {
    auto* chip = m_chips[static_cast<int>(d)];
    const bool on = m_model->design() == d;
    if (chip->isChecked() != on) {
      chip->setChecked(on);
      chip->updateGeometry();  // the check mark takes room
    }
  }
  for (auto p : kHalvixPalettes) m_swatches[static_cast<int>(p)]->setChecked(m_model->palette() == p);
  const int modeIndex = m_model->mode() == HalvixThemeMode::light ? 0 : m_model->mode() == HalvixThemeMode::system ? 1 : 2;
  {
    // Only the segment going on is blocked. The one that goes off still emits toggled(false),
    // which its handler ignores.
    const QSignalBlocker block(m_segments[modeIndex]);
    m_segments[modeIndex]->setChecked(true);
  }
  // After the swatches are set, since follow() looks for the checked one.
  static_cast<SwatchShadowCaster*>(m_swatchShadow)->follow();
  if (HalvixContext::hasExtension()) {
    const HalvixThemeMode mode = m_model->mode();
    const QString modeName = mode == HalvixThemeMode::light  ? m_texts.modeLight
                             : mode == HalvixThemeMode::dark ? m_texts.modeDark
                                                             : m_texts.modeAuto;
    // Both the design and the palette take their names from designs. With the default texts, the
    // tidal design in the frost palette on system mode reads "Tidal · Frost · Auto".
    m_caption->setText(m_texts.designs[static_cast<int>(m_model->design())] + QStringLiteral(" \u00B7 ") +
                       m_texts.designs[static_cast<int>(m_model->palette())] + QStringLiteral(" \u00B7 ") + modeName);
    m_caption->show();
  } else {
    m_caption->hide();
  }
}

// Labels hold their font and colour, so they are set again here. The buttons read theirs from the
// theme in paintEvent() and need only a repaint.
void HalvixThemePicker::restyle() {
  const HalvixColors c = hv(this);
  const HalvixTextTheme& tt = HalvixContext::textTheme();
  const QFont heading = HalvixPaint::font(tt.titleSmall.family.isEmpty() ? HalvixFonts::inter() : tt.titleSmall.family,
                                          tt.titleSmall.weight, tt.titleSmall.pixelSize);
  for (auto* h : {m_designHeading, m_colourHeading, m_appearanceHeading}) HalvixPaint::styleLabel(h, heading, c.text);
  HalvixPaint::styleLabel(m_caption, HalvixPaint::font(HalvixFonts::inter(), tt.bodySmall.weight, tt.bodySmall.pixelSize),
                          c.textMuted);
  for (auto* b : m_chips) b->update();
  for (auto* b : m_swatches) b->update();
  for (auto* b : m_segments) b->update();
  m_swatchRow->update();
}

// Answers from the button and not the model, so it tells what the picker shows.
bool HalvixThemePicker::isDesignSelected(HalvixDesign design) const { return m_chips[static_cast<int>(design)]->isChecked(); }
bool HalvixThemePicker::isPaletteSelected(HalvixPalette palette) const {
  return m_swatches[static_cast<int>(palette)]->isChecked();
}
// Dark is also the answer when no segment is checked, as in a picker without a model.
HalvixThemeMode HalvixThemePicker::selectedMode() const {
  if (m_segments[0]->isChecked()) return HalvixThemeMode::light;
  if (m_segments[1]->isChecked()) return HalvixThemeMode::system;
  return HalvixThemeMode::dark;
}
// isHidden() tells whether the caption itself was hidden, so once sync() has shown it the text is
// returned even while the picker is not on screen.
QString HalvixThemePicker::captionText() const { return m_caption->isHidden() ? QString() : m_caption->text(); }

QAbstractButton* HalvixThemePicker::designChip(HalvixDesign design) const { return m_chips[static_cast<int>(design)]; }
QAbstractButton* HalvixThemePicker::paletteSwatch(HalvixPalette palette) const {
  return m_swatches[static_cast<int>(palette)];
}
QAbstractButton* HalvixThemePicker::modeSegment(HalvixThemeMode mode) const {
  return m_segments[mode == HalvixThemeMode::light ? 0 : mode == HalvixThemeMode::system ? 1 : 2];
}

QWidget* HalvixThemePicker::swatchShadowCaster() const {
  return static_cast<SwatchShadowCaster*>(m_swatchShadow)->circle();
}
