/*
 * Holds the design tokens as constant tables and turns them into HalvixColors values. Colours and
 * shadows are kept as text, one column for each palette and brightness; the first request for
 * colours parses them all into a cache, and each request then gets a copy with the wanted design
 * filled in. Structure (radii, borders, tile sizes) comes from a separate table looked up by
 * design, so any design can be paired with any palette. The tables, name lists and field lists are
 * tied together by position alone, so an entry added or moved in one must be matched in the
 * others.
 */
#include "core/design_system/halvix_tokens.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace {

// Columns: palette by palette, dark before light.
constexpr int kTokenColumns = 10;
// Row i belongs to entry i of colorFields() and colorFieldNames(), and nothing but the order links
// them: swapping two rows here swaps two colours throughout the application. Each text must be one
// that parseColor() accepts. For example, row 12 is primary, and its column 1 holds "#0A7C72" for
// tidal light.
const char* const kColorTable[HalvixColors::kColorCount][kTokenColumns] = {
    {"#04201E", "#EAF6F5", "#0A1428", "#F6F9FE", "#171428", "#F7F6FD", "#100620", "#FAF6FE", "#1C0E06", "#FFF8F2"},  // bg
    {"#062B29", "#DCEEEC", "#0E1B36", "#ECF2FC", "#1F1A38", "#EFEDFA", "#190A2E", "#F3EAFC", "#28140A", "#FDEEE2"},  // bgAlt
    {"#0A3331", "#FFFFFF", "#122242", "#FFFFFF", "#272047", "#FFFFFF", "#21103C", "#FFFFFF", "#321B0E", "#FFFFFF"},  // surface
    {"#0E3F3C", "#F1FAF9", "#172B52", "#F4F8FF", "#2F2856", "#F8F7FE", "#2A164B", "#FBF6FF", "#3D2213", "#FFF6EE"},  // surfaceAlt
    {"rgba(13,62,59,0.55)", "rgba(255,255,255,0.72)", "rgba(18,34,66,0.58)", "rgba(255,255,255,0.78)", "rgba(39,32,71,0.56)", "rgba(255,255,255,0.74)", "rgba(33,16,60,0.58)", "rgba(255,255,255,0.72)", "rgba(50,27,14,0.58)", "rgba(255,255,255,0.76)"},  // surfaceGlass
    {"#15514C", "#C2DEDB", "#22386A", "#D6E2F5", "#3A3168", "#E2DDF4", "#3A1F60", "#EAD8F8", "#4C2D18", "#F6DCC6"},  // border
    {"#1E6B64", "#9CC8C3", "#2E4A8A", "#B4CBEE", "#4B4088", "#C9C0EC", "#4F2B80", "#D8B8F0", "#653C20", "#EEC19E"},  // borderStrong
    {"rgba(2,16,15,0.62)", "rgba(8,43,42,0.40)", "rgba(4,9,20,0.62)", "rgba(15,38,77,0.38)", "rgba(8,6,16,0.60)", "rgba(40,32,77,0.34)", "rgba(5,2,12,0.66)", "rgba(45,12,70,0.40)", "rgba(10,4,1,0.64)", "rgba(74,30,8,0.38)"},  // scrim
    {"#E6FBF8", "#06302E", "#E8F0FF", "#0F1F3D", "#EFEAFC", "#241B3D", "#F4E9FF", "#2A0A45", "#FCEDE0", "#3D1B07"},  // text
    {"#8FC4BE", "#3F6360", "#93A9D4", "#4B607F", "#B0A6D6", "#5E5379", "#BBA0DE", "#6A4585", "#D4A983", "#7A4F33"},  // textMuted
    {"#04201E", "#FFFFFF", "#0A1428", "#FFFFFF", "#171428", "#FFFFFF", "#100620", "#FFFFFF", "#1C0E06", "#FFFFFF"},  // textInverse
    {"#03201D", "#FFFFFF", "#0A1428", "#FFFFFF", "#1A1330", "#1F1430", "#16082B", "#FFFFFF", "#1C0E06", "#FFFFFF"},  // onPrimary
    {"#2DD4BF", "#0A7C72", "#60A5FA", "#2563EB", "#B3A4FF", "#8B7CF0", "#C084FC", "#9333EA", "#FB923C", "#C2470A"},  // primary
    {"#5EE0D0", "#08665E", "#86BEFB", "#1D4FD0", "#C7BCFF", "#7765E6", "#D2A6FF", "#7E22CE", "#FDAE68", "#A83D08"},  // primaryStrong
    {"#14B8A6", "#095E58", "#3B82F6", "#1A45B5", "#9B87F5", "#6451D6", "#A855F7", "#6B1FB0", "#F97316", "#B23C06"},  // primaryPressed
    {"#0E3F3C", "#D5EEEC", "#172B52", "#DCE8FD", "#2F2856", "#E8E3FC", "#2A164B", "#F0DDFB", "#3D2213", "#FCE2CE"},  // primarySoft
    {"#38BDF8", "#1E6F8C", "#38BDF8", "#0EA5E9", "#7EE0D6", "#5EC9C0", "#F472B6", "#EC4899", "#FB7185", "#E11D48"},  // secondary
    {"#5EEAD4", "#13B7A6", "#818CF8", "#6366F1", "#F6B9DE", "#F0A9D4", "#22D3EE", "#06B6D4", "#FBBF24", "#F59E0B"},  // accent
    {"#2DD4BF", "#0E8C82", "#60A5FA", "#2563EB", "#B3A4FF", "#8B7CF0", "#C084FC", "#9333EA", "#FB923C", "#EA580C"},  // highlight
    {"#2DD4BF", "#0E8C82", "#60A5FA", "#2563EB", "#B3A4FF", "#8B7CF0", "#C084FC", "#9333EA", "#FB923C", "#EA580C"},  // toggleOn
    {"#15514C", "#9CC8C3", "#22386A", "#B4CBEE", "#3A3168", "#C9C0EC", "#3A1F60", "#D8B8F0", "#4C2D18", "#EEC19E"},  // track
    {"#22C55E", "#16A34A", "#22C55E", "#16A34A", "#34D399", "#34D399", "#34D399", "#10B981", "#22C55E", "#16A34A"},  // online
    {"#64748B", "#94A3B8", "#64748B", "#94A3B8", "#6B7280", "#A8B0C2", "#6B7280", "#9CA3AF", "#78716C", "#A8A29E"},  // offline
    {"#F87171", "#DC2626", "#F87171", "#DC2626", "#FB7AB5", "#F472B6", "#FB7185", "#F43F5E", "#F87171", "#DC2626"},  // alert
    {"#22C55E", "#16A34A", "#22C55E", "#16A34A", "#34D399", "#34D399", "#34D399", "#10B981", "#22C55E", "#16A34A"},  // success
    {"#FBBF24", "#D97706", "#FBBF24", "#D97706", "#FBBF24", "#FBBF24", "#FBBF24", "#F59E0B", "#FBBF24", "#D97706"},  // warning
    {"#38BDF8", "#1E6F8C", "#38BDF8", "#0EA5E9", "#7EE0D6", "#5EC9C0", "#22D3EE", "#06B6D4", "#38BDF8", "#0EA5E9"},  // info
    {"#5EEAD4", "#13B7A6", "#7DD3FC", "#38BDF8", "#F6B9DE", "#F0A9D4", "#22D3EE", "#06B6D4", "#FBBF24", "#F59E0B"},  // brandStart
    {"#2DD4BF", "#0E8C82", "#60A5FA", "#2563EB", "#B3A4FF", "#8B7CF0", "#C084FC", "#9333EA", "#FB923C", "#EA580C"},  // brandMid
    {"#38BDF8", "#1E6F8C", "#818CF8", "#6366F1", "#7EE0D6", "#5EC9C0", "#F472B6", "#EC4899", "#FB7185", "#E11D48"},  // brandEnd
    {"#0A3331", "#14B8A6", "#0E1B36", "#EAF1FF", "#1F1A38", "#EFEDFA", "#190A2E", "#F3EAFC", "#28140A", "#FDEEE2"},  // aurora
};

// The small shadow has only a colour here, because its offset of 1 and blur of 2 are the same for
// every column and are set in colors(). The medium and large ones carry their own vertical offset
// and blur.
struct TokenShadowRow {
  const char* sm;
  const char* md;
  int mdY;
  int mdBlur;
  const char* lg;
  int lgY;
  int lgBlur;
};
// Uses the same column numbers as kColorTable, so one tokenColumn() result indexes both.
const TokenShadowRow kShadowTable[kTokenColumns] = {
    {"rgba(0,0,0,0.40)", "rgba(0,0,0,0.50)", 6, 18, "rgba(0,0,0,0.60)", 16, 40},  // tidal dark
    {"rgba(6,48,46,0.06)", "rgba(6,48,46,0.10)", 4, 14, "rgba(6,48,46,0.16)", 12, 32},  // tidal light
    {"rgba(0,0,0,0.40)", "rgba(0,0,0,0.50)", 6, 18, "rgba(0,0,0,0.60)", 16, 40},  // daylight dark
    {"rgba(15,31,61,0.06)", "rgba(15,31,61,0.10)", 4, 14, "rgba(15,31,61,0.16)", 12, 32},  // daylight light
    {"rgba(0,0,0,0.38)", "rgba(0,0,0,0.48)", 6, 18, "rgba(0,0,0,0.58)", 16, 40},  // frost dark
    {"rgba(36,27,61,0.05)", "rgba(36,27,61,0.09)", 4, 16, "rgba(36,27,61,0.14)", 12, 34},  // frost light
    {"rgba(0,0,0,0.45)", "rgba(192,132,252,0.22)", 6, 22, "rgba(192,132,252,0.30)", 16, 44},  // velocity dark
    {"rgba(42,10,69,0.06)", "rgba(147,51,234,0.16)", 4, 16, "rgba(147,51,234,0.24)", 12, 34},  // velocity light
    {"rgba(0,0,0,0.45)", "rgba(0,0,0,0.52)", 6, 20, "rgba(0,0,0,0.62)", 16, 42},  // horizon dark
    {"rgba(61,27,7,0.06)", "rgba(234,88,12,0.14)", 4, 16, "rgba(234,88,12,0.20)", 12, 34},  // horizon light
};

// Indexed by the design's enum value, so the rows must stay in enum order. The values are
// positional: a field added in the middle of HalvixStructure shifts what follows it. In these rows
// the blur is above 0 just where glass is on. Horizon's control radius of 999 goes with its pill
// flag, for which the picker's buttons use half their height in place of the radius.
const HalvixStructure kDesignStructures[5] = {
    // design, card, control, iconTile, glass, blur, glow, pill, pressGrow, gradient, circular, border,
    // tracked, tileMin, tileMax, columnDelta
    {HalvixDesign::tidal, 20, 14, 20, true, 16, false, false, false, false, false, 1.0, false, 180, 250, 0},
    {HalvixDesign::daylight, 16, 10, 16, false, 0, false, false, false, false, false, 1.25, true, 172, 242, 0},
    {HalvixDesign::frost, 20, 14, 20, true, 24, false, false, false, false, false, 1.0, false, 185, 255, 0},
    {HalvixDesign::velocity, 14, 10, 14, false, 0, true, false, true, false, true, 1.0, true, 150, 200, 1},
    {HalvixDesign::horizon, 18, 999, 18, false, 0, false, true, false, true, false, 1.0, false, 196, 272, -1},
};

// Lower-case identifiers that halvixDesignFromName() and halvixPaletteFromName() match against, so
// a changed entry makes names written out earlier unknown. Designs and palettes share the list,
// which works only while both enums keep the same order.
const char* const kTokenNames[5] = {"tidal", "daylight", "frost", "velocity", "horizon"};
const char* const kTokenLabels[5] = {"Tidal", "Daylight", "Frost", "Velocity", "Horizon"};

// Two columns for each palette, dark first: velocity has value 3, so its dark column is 6 and its
// light column 7. Any change to the enum's order or to the tables' columns has to keep this sum
// true.
int tokenColumn(HalvixPalette palette, HalvixBrightness brightness) {
  return static_cast<int>(palette) * 2 + (brightness == HalvixBrightness::light ? 1 : 0);
}

// Blends red, green, blue and alpha separately on their 8-bit values. Halfway from 10 to 13 is
// 11.5, which becomes 11. At t = 1.5, going from 200 to 250 gives 275, which is clamped to 255.
QColor blendTokenColor(const QColor& a, const QColor& b, double t) {
  auto ch = [t](int x, int y) {
    // Truncated like an 8-bit channel would be, clamped for t outside 0..1.
    const double v = x + (y - x) * t;
    return std::clamp(static_cast<int>(v), 0, 255);
  };
  // rgba() reduces both colours to 8 bits a channel with alpha kept; rgb() would lose the
  // transparency that tokens such as scrim and surfaceGlass depend on.
  const QRgb ra = a.rgba();
  const QRgb rb = b.rgba();
  return QColor(ch(qRed(ra), qRed(rb)), ch(qGreen(ra), qGreen(rb)), ch(qBlue(ra), qBlue(rb)),
                ch(qAlpha(ra), qAlpha(rb)));
}

}  // namespace

QString halvixName(HalvixDesign design) { return QString::fromLatin1(kTokenNames[static_cast<int>(design)]); }
QString halvixName(HalvixPalette palette) { return QString::fromLatin1(kTokenNames[static_cast<int>(palette)]); }
// The system case leaves the switch for the final return, which also gives a value to return
// should the mode match no case.
QString halvixName(HalvixThemeMode mode) {
  switch (mode) {
    case HalvixThemeMode::light: return QStringLiteral("light");
    case HalvixThemeMode::dark: return QStringLiteral("dark");
    case HalvixThemeMode::system: break;
  }
  return QStringLiteral("system");
}
// The name with its type in front, such as "HalvixDesign.tidal". It is not what
// halvixDesignFromName() reads, which expects the bare name.
QString halvixTextForm(HalvixDesign design) { return QStringLiteral("HalvixDesign.") + halvixName(design); }
QString halvixTextForm(HalvixPalette palette) { return QStringLiteral("HalvixPalette.") + halvixName(palette); }

// Compares against halvixName() of each design, exactly and with case: "tidal" is found, while the
// label "Tidal" gives no value. The caller decides what to use for an unknown name.
std::optional<HalvixDesign> halvixDesignFromName(const QString& name) {
  for (auto d : kHalvixDesigns)
    if (halvixName(d) == name) return d;
  return std::nullopt;
}
std::optional<HalvixPalette> halvixPaletteFromName(const QString& name) {
  for (auto p : kHalvixPalettes)
    if (halvixName(p) == name) return p;
  return std::nullopt;
}

// Pointers to members let lerp() and colors() walk every colour in a loop without naming each one.
// A colour field left out here would be neither read from the table nor blended. The order is that
// of kColorTable's rows.
const std::array<QColor HalvixColors::*, HalvixColors::kColorCount>& HalvixColors::colorFields() {
  static const std::array<QColor HalvixColors::*, kColorCount> fields = {
      &HalvixColors::bg,          &HalvixColors::bgAlt,          &HalvixColors::surface,
      &HalvixColors::surfaceAlt,  &HalvixColors::surfaceGlass,   &HalvixColors::border,
      &HalvixColors::borderStrong, &HalvixColors::scrim,         &HalvixColors::text,
      &HalvixColors::textMuted,   &HalvixColors::textInverse,    &HalvixColors::onPrimary,
      &HalvixColors::primary,     &HalvixColors::primaryStrong,  &HalvixColors::primaryPressed,
      &HalvixColors::primarySoft, &HalvixColors::secondary,      &HalvixColors::accent,
      &HalvixColors::highlight,   &HalvixColors::toggleOn,       &HalvixColors::track,
      &HalvixColors::online,      &HalvixColors::offline,        &HalvixColors::alert,
      &HalvixColors::success,     &HalvixColors::warning,        &HalvixColors::info,
      &HalvixColors::brandStart,  &HalvixColors::brandMid,       &HalvixColors::brandEnd,
      &HalvixColors::aurora};
  return fields;
}

// Parallel to colorFields(): the name at an index describes the field at that index, and the same
// index works for HalvixTokens::literal().
const std::array<const char*, HalvixColors::kColorCount>& HalvixColors::colorFieldNames() {
  static const std::array<const char*, kColorCount> names = {
      "bg",        "bgAlt",     "surface",   "surfaceAlt", "surfaceGlass",  "border",         "borderStrong",
      "scrim",     "text",      "textMuted", "textInverse", "onPrimary",    "primary",        "primaryStrong",
      "primaryPressed", "primarySoft", "secondary", "accent", "highlight",   "toggleOn",       "track",
      "online",    "offline",   "alert",     "success",    "warning",       "info",           "brandStart",
      "brandMid",  "brandEnd",  "aurora"};
  return names;
}

// Follows the design and not the palette, so a set changed by withDesign() reports the new
// design's radii and borders while its colours stay.
const HalvixStructure& HalvixColors::s() const { return HalvixDesignMeta::structure(design); }

// Runs straight across, from the left edge to the right at mid height. The points are in the
// coordinates of the given rectangle, so it must be the one being painted: for a circle 48 px wide
// at x = 6, brandMid falls at x = 30.
QLinearGradient HalvixColors::brandGradient(const QRectF& rect) const {
  QLinearGradient g(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
  g.setColorAt(0.0, brandStart);
  g.setColorAt(0.5, brandMid);
  g.setColorAt(1.0, brandEnd);
  return g;
}

// The same three stops from the top left corner to the bottom right, so the angle depends on the
// rectangle's proportions.
QLinearGradient HalvixColors::brandGradientDiag(const QRectF& rect) const {
  QLinearGradient g(rect.topLeft(), rect.bottomRight());
  g.setColorAt(0.0, brandStart);
  g.setColorAt(0.5, brandMid);
  g.setColorAt(1.0, brandEnd);
  return g;
}

HalvixShadows HalvixColors::glow() const {
  QColor c = primary;
  // 0.45 * 255 is 114.75, which rounds to an alpha of 115. The zero offset spreads the glow evenly
  // around the shape.
  c.setAlpha(static_cast<int>(std::lround(0.45 * 255)));
  return {HalvixShadow{c, QPointF(0, 0), 16, 0}};
}

// Only the fields in colorFields() are blended. The shadows, palette, brightness and design cannot
// be mixed and switch over as a whole: at t = 0.3 they are still this set's, from 0.5 on they are
// the other's.
HalvixColors HalvixColors::lerp(const HalvixColors& other, double t) const {
  const bool takeOther = !(t < 0.5);  // NaN compares false, so it takes the other set
  HalvixColors out = takeOther ? other : *this;
  // A NaN becomes 1, so the colours land fully on the other set, in step with takeOther. Passed on
  // as it is, it would reach the cast to int in blendTokenColor(), which is undefined for NaN.
  const double f = std::isnan(t) ? 1.0 : t;
  for (auto field : colorFields()) out.*field = blendTokenColor(this->*field, other.*field, f);
  return out;
}

// Changes the design in a copy and leaves the colours, shadows and palette alone.
HalvixColors HalvixColors::withDesign(HalvixDesign d) const {
  HalvixColors out = *this;
  out.design = d;
  return out;
}

const HalvixStructure& HalvixDesignMeta::structure(HalvixDesign design) {
  return kDesignStructures[static_cast<int>(design)];
}

// Each design's own palette is the one with the same enum value. colors() makes the same step in
// the other direction, so both enums have to keep matching orders.
HalvixPalette HalvixDesignMeta::defaultPalette(HalvixDesign design) {
  return static_cast<HalvixPalette>(static_cast<int>(design));
}

QString HalvixDesignMeta::label(HalvixDesign design) { return QString::fromLatin1(kTokenLabels[static_cast<int>(design)]); }
QString HalvixPaletteMeta::label(HalvixPalette palette) {
  return QString::fromLatin1(kTokenLabels[static_cast<int>(palette)]);
}

// Takes "rgb(...)", "rgba(...)" or hex digits with or without "#". Text it cannot read throws
// instead of giving a fallback colour: out_of_range for fewer than three channels,
// invalid_argument for a part that is not a number.
QColor HalvixTokens::parseColor(const QString& input) {
  const QString text = input.trimmed();
  if (text.startsWith(QLatin1String("rgba")) || text.startsWith(QLatin1String("rgb"))) {
    // The runs of digits and dots, in order: "rgba(13,62,59,0.55)" has four.
    QStringList runs;
    for (qsizetype i = 0; i < text.size();) {
      qsizetype end = i;
      while (end < text.size() && (text.at(end).isDigit() || text.at(end) == u'.')) ++end;
      if (end > i) runs << text.mid(i, end - i);
      // Moves past the run just read, or by one character when there was none, so the loop always
      // advances. "rgba(13,62,59,0.55)" yields "13", "62", "59" and "0.55".
      i = end > i ? end : i + 1;
    }
    if (runs.size() < 3) throw std::out_of_range("rgb colour needs three channels: " + text.toStdString());
    // Channels must be whole numbers: a run such as "12.5" fails the conversion and throws. Only
    // the low eight bits are kept, so 255 stays 255 and 256 becomes 0.
    auto channel = [&](int i) {
      bool ok = false;
      const qlonglong v = runs[i].toLongLong(&ok);
      if (!ok) throw std::invalid_argument("bad colour channel: " + runs[i].toStdString());
      return static_cast<int>(v & 0xFF);
    };
    // Three runs mean an opaque colour. A fourth is a fraction of 1 scaled to 255: 0.55 gives
    // 140.25 and so 140, while 0.5 gives 127.5 and so 128.
    int alpha = 255;
    if (runs.size() >= 4) {
      bool ok = false;
      const double a = runs[3].toDouble(&ok);
      if (!ok) throw std::invalid_argument("bad colour alpha: " + runs[3].toStdString());
      alpha = static_cast<int>(std::llround(a * 255) & 0xFF);  // halves away from zero
    }
    return QColor(channel(0), channel(1), channel(2), alpha);
  }
  QString hex = text;
  hex.remove(QLatin1Char('#'));
  // Six digits get an opaque alpha in front, so "#0A7C72" is read as FF0A7C72. Eight digits are
  // taken as they stand with the alpha first, not last as in CSS.
  if (hex.size() == 6) hex.prepend(QLatin1String("FF"));
  bool ok = false;
  const qulonglong value = hex.toULongLong(&ok, 16);
  if (!ok || hex.isEmpty()) throw std::invalid_argument("bad colour: " + text.toStdString());
  // fromRgba() keeps the alpha byte; the QColor constructor that takes a QRgb would ignore it and
  // make every colour opaque.
  return QColor::fromRgba(static_cast<QRgb>(value & 0xFFFFFFFFu));
}

// Returns the table's text unparsed. The index is not checked and must be from 0 up to, but not
// including, kColorCount.
QString HalvixTokens::literal(HalvixPalette palette, HalvixBrightness brightness, int colorIndex) {
  return QString::fromLatin1(kColorTable[colorIndex][tokenColumn(palette, brightness)]);
}

// Returns a copy, so a caller may change its set without touching the cache. If a table text
// cannot be parsed, the exception leaves through the first call, and the next call tries to fill
// the cache again.
HalvixColors HalvixTokens::colors(HalvixPalette palette, HalvixBrightness brightness,
                                  std::optional<HalvixDesign> design) {
  // Painters ask for the colours many times a frame: the table's texts are
  // read once, a column at a time.
  static const std::array<HalvixColors, kTokenColumns> read = [] {
    std::array<HalvixColors, kTokenColumns> out;
    for (const HalvixPalette p : kHalvixPalettes) {
      for (const HalvixBrightness b : {HalvixBrightness::light, HalvixBrightness::dark}) {
        const int column = tokenColumn(p, b);
        HalvixColors& c = out[size_t(column)];
        const auto& fields = HalvixColors::colorFields();
        // Pairs table row i with field i, which is where the shared order of kColorTable and
        // colorFields() takes effect.
        for (int i = 0; i < HalvixColors::kColorCount; ++i) c.*fields[i] = parseColor(kColorTable[i][column]);
        const TokenShadowRow& sh = kShadowTable[column];
        c.shadowSm = {HalvixShadow{parseColor(sh.sm), QPointF(0, 1), 2, 0}};
        c.shadowMd = {HalvixShadow{parseColor(sh.md), QPointF(0, sh.mdY), qreal(sh.mdBlur), 0}};
        c.shadowLg = {HalvixShadow{parseColor(sh.lg), QPointF(0, sh.lgY), qreal(sh.lgBlur), 0}};
        // The palette and brightness are fixed for a column and cached with it. The design is not,
        // because it is set on the copy for each request.
        c.palette = p;
        c.brightness = b;
      }
    }
    return out;
  }();
  HalvixColors c = read[size_t(tokenColumn(palette, brightness))];
  // Without a design the palette's own is used, so the frost palette brings the frost design.
  // Asking for frost with the velocity design gives frost's colours and shadows with velocity's
  // structure.
  c.design = design.value_or(static_cast<HalvixDesign>(static_cast<int>(palette)));
  return c;
}
