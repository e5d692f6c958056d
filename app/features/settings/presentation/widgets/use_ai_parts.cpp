/*
 * Builds the small widgets of the AI provider pages from a few shared steps. Text goes through one
 * label factory, and icons resolve a name to a pixmap through one lookup. Panels are self-painted
 * boxes that notices and tinted frames wrap around their content. The makers return widgets
 * without a parent, so the caller has to put them in a layout or give them an owner. Two helpers
 * stand apart: a check on model names and a coroutine that opens a screen and waits for it to
 * close.
 */
#include "features/settings/presentation/widgets/use_ai_parts.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/settings/presentation/widgets/kept_text_label.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
// The label class is a parameter so that plain texts and whole-line titles get the same setup
// while differing in how they measure themselves. Plain text format keeps markup in a message or
// model name from being rendered.
template <typename Label>
QLabel* useAiText(const QString& text, qreal px, int weight, const QColor& color, const QString& name) {
  auto* made = new KeptTextLabel<Label>;
  made->setTextFormat(Qt::PlainText);
  made->setWordWrap(true);
  made->setText(text);
  made->setObjectName(name);
  HalvixPaint::styleLabel(made, HalvixPaint::font(QStringLiteral("Inter"), weight, px), color);
  return made;
}
}  // namespace

QLabel* use_ai_parts::text(const QString& text, qreal px, int weight, const QColor& color, const QString& name) {
  return useAiText<HalvixTextLabel>(text, px, weight, color, name);
}

QLabel* use_ai_parts::title(const QString& text, qreal px, int weight, const QColor& color, const QString& name) {
  return useAiText<WholeLineLabel<HalvixTextLabel>>(text, px, weight, color, name);
}

// Looks a name up in three steps: the app's icon files, then the drawn glyphs, then the navigation
// glyphs, with an alias applied in the last step. For example "star" is in neither of the first
// two tables, becomes "sparkle" and is asked of NavGlyphs, while "key" stops at the drawn lock.
// The tables are built once, on the first call.
QPixmap use_ai_parts::glyph(const QString& name, int size, const QColor& color, Qt::LayoutDirection direction) {
  static const QHash<QString, HalvixGlyph> drawn{
      {QStringLiteral("info"), HalvixGlyph::info},           {QStringLiteral("check_circle"), HalvixGlyph::checkCircle},
      {QStringLiteral("check_circle_outlined"), HalvixGlyph::checkCircle},
      {QStringLiteral("error_outline"), HalvixGlyph::error},  {QStringLiteral("block"), HalvixGlyph::error},
      {QStringLiteral("memory"), HalvixGlyph::memory},        {QStringLiteral("search"), HalvixGlyph::search},
      {QStringLiteral("expand_more"), HalvixGlyph::dropDown}, {QStringLiteral("warning"), HalvixGlyph::warning},
      {QStringLiteral("radio_button_checked"), HalvixGlyph::checkCircle},
      {QStringLiteral("autorenew"), HalvixGlyph::restart},    {QStringLiteral("key"), HalvixGlyph::lock},
      {QStringLiteral("download"), HalvixGlyph::systemUpdate}, {QStringLiteral("computer"), HalvixGlyph::memory},
      {QStringLiteral("web_asset"), HalvixGlyph::list},       {QStringLiteral("low_priority"), HalvixGlyph::list},
      {QStringLiteral("content_copy"), HalvixGlyph::edit},    {QStringLiteral("visibility"), HalvixGlyph::lockOpen},
      {QStringLiteral("visibility_off"), HalvixGlyph::lock},  {QStringLiteral("router"), HalvixGlyph::wifiTethering},
      {QStringLiteral("delete"), HalvixGlyph::bin},           {QStringLiteral("lock"), HalvixGlyph::lock},
      {QStringLiteral("save"), HalvixGlyph::check},           {QStringLiteral("sort"), HalvixGlyph::list},
      {QStringLiteral("error"), HalvixGlyph::error},          {QStringLiteral("arrow_forward"), HalvixGlyph::chevronRight},
      {QStringLiteral("arrow_back"), HalvixGlyph::arrowBack},
  };
  // Drawn from the app's own icon files.
  static const QHash<QString, QString> assets{
      {QStringLiteral("cloud"), QStringLiteral("assets/icons/cloud.svg")},
      {QStringLiteral("cloud_done"), QStringLiteral("assets/icons/cloud.svg")},
      {QStringLiteral("location_on"), QStringLiteral("assets/icons/location.svg")},
      {QStringLiteral("eject"), QStringLiteral("assets/icons/download.svg")},
  };
  // An entry whose icon file is absent falls through to the later steps instead of ending here.
  // This branch does not use the direction, so icons from files are not mirrored.
  if (const auto it = assets.constFind(name); it != assets.constEnd() && HalvixGlyphs::hasAsset(*it))
    return HalvixGlyphs::svg(*it, size, color, 2.0);
  static const QHash<QString, QString> aliases{
      {QStringLiteral("smartphone"), QStringLiteral("phone")},   {QStringLiteral("auto_awesome"), QStringLiteral("sparkle")},
      {QStringLiteral("travel_explore"), QStringLiteral("language")}, {QStringLiteral("science"), QStringLiteral("tune")},
      {QStringLiteral("circle"), QStringLiteral("new_dot")},      {QStringLiteral("circle_outlined"), QStringLiteral("new_dot_outlined")},
      {QStringLiteral("radio_button_unchecked"), QStringLiteral("new_dot_outlined")},
      {QStringLiteral("play_arrow"), QStringLiteral("send")},     {QStringLiteral("volume_up"), QStringLiteral("mic")},
      {QStringLiteral("record_voice_over"), QStringLiteral("mic")}, {QStringLiteral("star"), QStringLiteral("sparkle")},
      {QStringLiteral("expand_less"), QStringLiteral("expand")},
      {QStringLiteral("flash_on"), QStringLiteral("bolt")},       {QStringLiteral("flash_off"), QStringLiteral("cloud_off")},
      {QStringLiteral("workspace_premium"), QStringLiteral("sparkle")},
  };
  if (const auto it = drawn.constFind(name); it != drawn.constEnd())
    return HalvixGlyphs::pixmap(*it, size, color, 2.0, direction);
  // A name without an alias is passed on unchanged, so NavGlyphs decides what an unknown name
  // gives.
  return NavGlyphs::pixmap(aliases.value(name, name), size, color, 2.0, direction);
}

QIcon use_ai_parts::buttonIcon(const QString& name, int size, const QColor& color) {
  return QIcon(glyph(name, size, color));
}

QLabel* use_ai_parts::icon(const QString& glyphName, int size, const QColor& color) {
  auto* l = new QLabel;
  l->setFixedSize(size, size);
  l->setPixmap(glyph(glyphName, size, color));
  // Fits the pixmap to the fixed square whatever pixel size it was drawn at.
  l->setScaledContents(true);
  return l;
}

void UseAiBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A pen is centred on its path, so the rectangle shrinks by half the border: a width of 1 gives
  // an inset of 0.5 and the whole line stays inside the widget.
  const qreal inset = m_borderWidth / 2.0;
  const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // A zero width needs NoPen explicitly, because Qt draws a pen of width 0 as a one-pixel line. A
  // fully transparent border skips the pen too.
  p.setPen(m_borderWidth > 0 && m_border.alpha() > 0 ? QPen(m_border, m_borderWidth) : QPen(Qt::NoPen));
  p.setBrush(m_fill);
  p.drawRoundedRect(r, m_radius, m_radius);
}

UseAiBox* use_ai_parts::box(const QColor& fill, const QColor& border, qreal borderWidth, qreal radius, const QString& name) {
  auto* b = new UseAiBox(fill, border, borderWidth, radius);
  b->setObjectName(name);
  return b;
}

namespace {

// A label that paints a rounded fill and lets QLabel draw the text over it. Both size hints ask
// the shared measurement first and fall back to QLabel's own when it has no answer.
class UseAiPill final : public QLabel {
public:
  explicit UseAiPill(QColor fill) : m_fill(std::move(fill)) {}

  // A list repeats its pills' few words: measured once for all of them.
  QSize sizeHint() const override {
    if (const std::optional<QSize> size = HalvixLabelSize::of(*this)) return *size;
    return QLabel::sizeHint();
  }
  QSize minimumSizeHint() const override {
    if (const std::optional<QSize> size = HalvixLabelSize::of(*this)) return *size;
    return QLabel::minimumSizeHint();
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The inner scope ends this painter before QLabel opens its own, since a widget may have
      // only one active painter at a time.
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(m_fill);
      // Half the shorter side rounds the ends fully: a pill of 40 by 18 gets a radius of 9.
      const qreal radius = qMin(width(), height()) / 2.0;
      p.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    QLabel::paintEvent(event);
  }

private:
  QColor m_fill;
};

}  // namespace

QLabel* use_ai_parts::pill(const QString& label, qreal px, int weight, const QColor& color, const QColor& fill,
                           const QString& name) {
  auto* made = new UseAiPill(fill);
  made->setTextFormat(Qt::PlainText);
  made->setText(label);
  made->setObjectName(name);
  made->setAlignment(Qt::AlignCenter);
  made->setContentsMargins(7, 1, 7, 1);
  HalvixPaint::styleLabel(made, HalvixPaint::font(QStringLiteral("Inter"), weight, px), color);
  // Keeps the pill at its size hint, so a layout with spare room does not stretch the fill away
  // from the text.
  made->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return made;
}

// Fill and border are the same tint at two alphas: 0.08 and 0.40 give a faint panel with a clearer
// edge. The layout makes the content a child of the box, which then owns it.
QWidget* use_ai_parts::tinted(QWidget* content, const QColor& tint, double fill, double border, const QString& name) {
  UseAiBox* made = box(HalvixPaint::withAlpha(tint, fill), HalvixPaint::withAlpha(tint, border), 1.0, 10, name);
  auto* l = new QVBoxLayout(made);
  l->setContentsMargins(12, 10, 12, 10);
  l->addWidget(content);
  return made;
}

QWidget* use_ai_parts::notice(const QString& glyph, const QString& message, const QColor& tint, double fill,
                              double border, const QString& name, const QColor& textColor) {
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  // An empty glyph name leaves the icon out and the message takes the full width. Top alignment
  // keeps the icon beside the first line when the message wraps.
  if (!glyph.isEmpty()) line->addWidget(icon(glyph, 18, tint), 0, Qt::AlignTop);
  line->addWidget(text(message, 12.5, 400, textColor, name + QStringLiteral("-text")), 1);
  return tinted(inner, tint, fill, border, name);
}

QLabel* use_ai_parts::sectionLabel(const QString& label, const QString& name) {
  const HalvixColors c = hv();
  QLabel* l = text(label.toUpper(), 11, 700, c.textMuted, name);
  // The spacing is added to the font text() has just set, so family, weight and size are kept.
  QFont f = l->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  l->setFont(f);
  return l;
}

// The returned surface wraps the whole line, so a tap counts anywhere on the row and not just on
// the chevron.
QWidget* use_ai_parts::cardRow(const QString& glyph, const QString& title, const QString& subtitle,
                               std::function<void()> onTap, const QString& name) {
  const HalvixColors c = hv();
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  line->addWidget(icon(glyph, 20, c.primary), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(text(title, 14, 600, c.text, name + QStringLiteral("-title")));
  texts->addWidget(text(subtitle, 12, 400, c.textMuted, name + QStringLiteral("-subtitle")));
  line->addLayout(texts, 1);
  auto* chevron = new QLabel;
  // The qualified name is needed because the parameter called glyph hides the function. The widget
  // has no parent yet, so its direction is the application's, and that is what the chevron is
  // drawn for.
  chevron->setPixmap(use_ai_parts::glyph(QStringLiteral("chevron_right"), 18, c.textMuted, inner->layoutDirection()));
  chevron->setFixedSize(18, 18);
  chevron->setScaledContents(true);
  line->addWidget(chevron, 0, Qt::AlignVCenter);
  auto* surface = new HvSurface(inner);
  surface->setObjectName(name);
  surface->setOnTap(std::move(onTap));
  return surface;
}

// Null entries are skipped, so a caller can list an optional part without testing it first. The
// closing stretch takes the spare width and keeps the children together at the leading edge.
QWidget* use_ai_parts::row(const QList<QWidget*>& children, const QString& name) {
  auto* w = new QWidget;
  if (!name.isEmpty()) w->setObjectName(name);
  auto* line = new QHBoxLayout(w);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  for (QWidget* child : children)
    if (child) line->addWidget(child);
  line->addStretch(1);
  return w;
}

// The pattern sets the alphabet and the length, so an empty name fails. The other two tests are
// needed because the alphabet itself allows dashes and dots: "llama3.1" passes, "-x" and "a..b" do
// not.
bool use_ai_parts::isSafeModelName(const QString& name) {
  static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._:/-]{1,128}$"));
  return allowed.match(name).hasMatch() && !name.startsWith(u'-') && !name.contains(QStringLiteral(".."));
}

// Screen and input are taken by value because the coroutine outlives the call that started it. A
// null widget, a missing navigator or a screen that builds no route ends it at once, so a caller
// cannot tell these cases from a page that was closed.
QCoro::Task<> use_ai_parts::openAndWait(QWidget* from, QString screen, QVariant input) {
  QPointer<Navigator> nav(from ? Navigator::of(from) : nullptr);
  if (!nav) co_return;
  RouteTarget target;
  target.screen = screen;
  target.settings.name = screen;
  // Without a valid input the target keeps its default, so the screen can tell no input from a
  // given one.
  if (input.isValid()) target.input = input;
  std::unique_ptr<Route> route = AppRoutes::build(target);
  if (!route) co_return;
  (void)co_await nav->pushRoute(std::move(route));
}
