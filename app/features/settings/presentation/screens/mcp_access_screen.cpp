/*
 * Builds the page of MCP switches for the account's data, the user's own devices and shared ones.
 * render() reads the controller and shows a loading, error or content view; content() turns the
 * controller's lists into rows; a switch calls back into the controller, whose changed signal
 * schedules another render(). The rows paint their texts through mcpText(), which keeps the
 * layouts per account. Scroll position, the number of rows made and the open person cards are held
 * by the screen, because a render with content replaces the widgets.
 */
#include "features/settings/presentation/screens/mcp_access_screen.h"

#include "core/app_root/account_kept.h"
#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_page_state.h"
#include "core/runtime/async.h"
#include "core/shared/models/device_kinds/sensor_kind.h"
#include "core/shared/models/device_type.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/widgets/lazy_rows.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/controller/mcp_access_controller.h"
#include "features/settings/presentation/widgets/ai_access_parts.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStaticText>
#include <QTextOption>
#include <QtMath>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <unordered_map>
#include <vector>

using AiAccessParts::text;

namespace {

// A device's kind as the reader calls it; a kind this app has no words for
// stays as the device named it.
QString kindLabel(const AppLocalizations& t, const QString& type) {
  // The first table to know the word wins, so the two literal kinds are compared only when neither
  // does. The device table is asked in lower case, the sensor table with the case as given; an
  // unknown kind comes back trimmed.
  const QString key = type.trimmed();
  if (const std::optional<DeviceType> known = DeviceTypes::fromLowerWord(key.toLower()))
    return DeviceTypes::label(*known, t);
  if (const std::optional<SensorKind> sensor = SensorKindX::byName(key)) return SensorKindX::label(*sensor, t);
  if (key.compare(u"computer", Qt::CaseInsensitive) == 0) return t.text(tx::settingsAiNodesComputer);
  if (key.compare(u"light", Qt::CaseInsensitive) == 0) return t.text(tx::settingsMcpDeviceKindLight);
  return key;
}

// Texts the rows paint, laid out once for the process: rows repeat their
// captions and descriptions, a page is measured at a few widths, and a page
// opened again paints the same texts. `wrapWidth` < 0 is one line.
struct McpTextKey {
  QString text;
  // An index into McpTextsKept::fonts, as mcpFontId() returns it, so a key has meaning only as
  // long as that list keeps its order.
  int font;
  int wrapWidth;
  bool rtl;
  bool operator==(const McpTextKey&) const = default;
};
struct McpTextKeyHash {
  size_t operator()(const McpTextKey& k) const { return qHashMulti(0, k.text, k.font, k.wrapWidth, k.rtl); }
};

// A font's place among the few the rows paint in: comparing it with those
// seen costs less than the text QFont::key() builds for each call.
int mcpFontId(std::vector<QFont>& seen, const QFont& font) {
  // A linear search, which stays short because mcpText() empties the list once it holds 64 fonts.
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i] == font) return int(i);
  seen.push_back(font);
  return int(seen.size()) - 1;
}

// The rows' texts laid out, the account's device and people names among
// them: kept for the account's time, and forgotten when the fonts change.
struct McpTextsKept {
  std::unordered_map<McpTextKey, QStaticText, McpTextKeyHash> texts;
  std::vector<QFont> fonts;
};

// Returns the layout for this text, font, width and direction, from the account's table or newly
// made. Callers get a copy, cheap because QStaticText shares its data, so clearing the table does
// not take a text away from a painter. The font set on the painter must equal the one given here,
// or Qt lays the text out again when drawing.
QStaticText mcpText(const QString& text, const QFont& font, int wrapWidth, bool rtl) {
  // The initialiser of a static local runs once, so the font listener is connected a single time
  // for the process. Its handler looks the table up anew each time, as the account may have
  // changed or gone since.
  static const bool forgetsOnFontChange = [] {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] {
        if (AccountKept* kept = AccountKept::currentIfAny())
          if (McpTextsKept* texts = kept->find<McpTextsKept>()) texts->texts.clear();
      });
    return true;
  }();
  (void)forgetsOnFontChange;
  McpTextsKept& account = AccountKept::current().table<McpTextsKept>();
  auto& kept = account.texts;
  auto& fonts = account.fonts;
  // Keys hold indices into the font list, so both go together: with the fonts alone cleared, an
  // old key with font 0 would match whichever font is seen first next and return a text laid out
  // in the wrong one. The font handler above clears only the texts, which leaves the indices
  // valid.
  if (fonts.size() >= 64) {
    kept.clear();
    fonts.clear();
  }
  McpTextKey key{text, mcpFontId(fonts, font), wrapWidth, rtl};
  if (auto it = kept.find(key); it != kept.end()) return it->second;
  // The table is emptied whole at 2048 texts; what is still on screen is laid out again at its
  // next paint.
  if (kept.size() >= 2048) kept.clear();
  QTextOption option(rtl ? Qt::AlignRight : Qt::AlignLeft);
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(wrapWidth < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  QStaticText laidOut(text);
  laidOut.setTextFormat(Qt::PlainText);
  laidOut.setTextOption(option);
  // A negative width sets nothing and the text keeps its natural length; 0 is a real width and
  // wraps as tightly as it can.
  if (wrapWidth >= 0) laidOut.setTextWidth(wrapWidth);
  // Lays the text out now in this font, so the size() that callers read for centring and row
  // heights is that of the text as drawn.
  laidOut.prepare(QTransform(), font);
  kept.emplace(std::move(key), laidOut);
  return laidOut;
}

// One line of `text` in `box`, cut to its width, at its leading edge (or
// centred), in the middle of its height.
void mcpDrawLine(QPainter& p, const QRect& box, const QString& text, const QFont& font, bool rtl, bool centred = false) {
  QString shown = text;
  if (HalvixLabelSize::advance(text, font) > box.width())
    shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width());
  const QStaticText line = mcpText(shown, font, -1, rtl);
  const qreal width = line.size().width();
  // QRect::right() is x + width - 1, hence the + 1: in a box at 0 of width 100, a text 30 wide
  // starts at 99 + 1 - 30 = 70 when right-to-left. Centred, it starts at 35 in either direction.
  const qreal x = centred ? box.x() + (box.width() - width) / 2 : rtl ? box.right() + 1 - width : box.x();
  const qreal y = box.y() + (box.height() - QFontMetricsF(font).height()) / 2;
  p.setFont(font);
  p.drawStaticText(QPointF(x, y), line);
}

// A switch above its small caption, the caption painted; without an action
// the switch shows disabled.
class McpSwitchColumn final : public QWidget {
public:
  // Wide enough for the whole switch, whose track is 50 across.
  static constexpr int columnWidth = 52;

  McpSwitchColumn(const QString& caption, bool value, std::function<void(bool)> onChanged, const QString& name,
                  const HalvixColors& c)
      : m_caption(caption), m_colour(c.textMuted), m_font(HalvixPaint::font(QStringLiteral("Inter"), 500, 11)) {
    // Read before onChanged is moved from on the next line; after that it can't tell whether there
    // was an action.
    const bool active = static_cast<bool>(onChanged);
    m_toggle = new HalvixSwitch(value, std::move(onChanged), std::nullopt, this);
    m_toggle->setObjectName(name);
    m_toggle->setEnabled(active);
    m_toggle->setAccessibleName(caption);
    setFixedWidth(columnWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    // paintEvent() places the caption from the same switch height and gap, so the two have to
    // change together.
    return QSize(columnWidth, m_toggle->sizeHint().height() + gap + QFontMetrics(m_font).height());
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize size = m_toggle->sizeHint();
    m_toggle->setGeometry((width() - size.width()) / 2, 0, size.width(), size.height());
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(m_colour);
    const int top = m_toggle->sizeHint().height() + gap;
    // The caption may reach a little past the column, as a label's text would.
    const QStaticText caption = mcpText(m_caption, m_font, -1, layoutDirection() == Qt::RightToLeft);
    p.setFont(m_font);
    p.drawStaticText(QPointF((width() - caption.size().width()) / 2, top), caption);
  }

private:
  static constexpr int gap = 2;
  QString m_caption;
  QColor m_colour;
  QFont m_font;
  HalvixSwitch* m_toggle = nullptr;
};

// One device: its name and type painted, and the MCP and Write switches
// with their captions. Long lists of devices stay cheap to build: no
// layouts or labels per row.
class McpDeviceRow final : public QWidget {
public:
  static constexpr int rowHeight = 60;
  // Wide enough for the whole switch, whose track is 50 across.
  static constexpr int columnWidth = 52;

  McpDeviceRow(QString title, QString subtitle, QString mcpCaption, QString writeCaption, const HalvixColors& c)
      : m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_captions{std::move(mcpCaption), std::move(writeCaption)},
        m_text(c.text), m_muted(c.textMuted) {
    setFixedHeight(rowHeight);
    // The title is painted and not a child label, so the property and the accessible name are what
    // make it readable from outside the row.
    setProperty("title", m_title);
    setAccessibleName(m_title);
  }
  // Call it once for each row, since it creates two new child switches. An empty callback gives a
  // disabled switch that still shows its value. It ends in place(), as the row may have had its
  // size before the switches existed.
  void setSwitches(bool enabled, std::function<void(bool)> onEnabled, bool canWrite, std::function<void(bool)> onWrite) {
    m_mcp = makeSwitch(enabled, std::move(onEnabled), QStringLiteral("mcp-switch"), m_captions[0]);
    m_write = makeSwitch(canWrite, std::move(onWrite), QStringLiteral("mcp-write-switch"), m_captions[1]);
    place();
  }

protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  void changeEvent(QEvent* event) override {
    // A change of direction mirrors the columns without a resize, so the switches must be placed
    // here as well.
    if (event->type() == QEvent::LayoutDirectionChange) place();
    QWidget::changeEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Two columns with 8 between them take 112, and the text stops 128 short of the width, which
    // leaves 16 clear. In a row 400 wide the text has 272, the MCP column starts at 288 and Write
    // at 348.
    const int textWidth = width() - 2 * columnWidth - 24;
    const int textLeft = layoutDirection() == Qt::RightToLeft ? width() - textWidth : 0;
    const QFont titleFont = HalvixPaint::font(QStringLiteral("Inter"), 500, 14);
    const QFont smallFont = HalvixPaint::font(QStringLiteral("Inter"), 400, 12);
    const QFont captionFont = HalvixPaint::font(QStringLiteral("Inter"), 500, 11);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool twoLines = !m_subtitle.isEmpty();
    p.setPen(m_text);
    // With a subtitle the title has 9 to 31 and the subtitle 31 to 49 of the row's 60; alone, the
    // title is centred in the full height.
    mcpDrawLine(p, QRect(textLeft, twoLines ? 9 : 0, textWidth, twoLines ? 22 : height()), m_title, titleFont, rtl);
    if (twoLines) {
      p.setPen(m_muted);
      mcpDrawLine(p, QRect(textLeft, 31, textWidth, 18), m_subtitle, smallFont, rtl);
    }
    p.setPen(m_muted);
    for (int i = 0; i < 2; ++i) {
      // Captions are centred in the same columnRect() as the switches and start at the height
      // place() last worked out, so they follow the switch's size.
      const QStaticText caption = mcpText(m_captions[i], captionFont, -1, rtl);
      const QRect column = columnRect(i);
      p.setFont(captionFont);
      p.drawStaticText(QPointF(column.x() + (column.width() - caption.size().width()) / 2, m_captionTop), caption);
    }
  }

private:
  HalvixSwitch* makeSwitch(bool value, std::function<void(bool)> onChanged, const QString& name, const QString& label) {
    const bool active = static_cast<bool>(onChanged);
    auto* toggle = new HalvixSwitch(value, std::move(onChanged), std::nullopt, this);
    toggle->setObjectName(name);
    toggle->setEnabled(active);
    toggle->setAccessibleName(label);
    return toggle;
  }
  // The two switch columns at the trailing end, MCP first.
  QRect columnRect(int index) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Index 0 sits one column and a gap from the trailing end (52 + 8 = 60), index 1 at the end
    // itself. In a right-to-left layout that end is x 0, so the distance is the x.
    const int fromEnd = (1 - index) * (columnWidth + 8);
    const int x = rtl ? fromEnd : width() - columnWidth - fromEnd;
    return QRect(x, 0, columnWidth, height());
  }
  void place() {
    HalvixSwitch* toggles[2] = {m_mcp, m_write};
    for (int i = 0; i < 2; ++i) {
      // A resize or direction change can come before setSwitches(), when both are still null.
      if (!toggles[i]) continue;
      const QSize size = toggles[i]->sizeHint();
      const QRect column = columnRect(i);
      toggles[i]->setGeometry(column.x() + (column.width() - size.width()) / 2, 6, size.width(), size.height());
      m_captionTop = 6 + size.height() + 3;
    }
  }

  QString m_title;
  QString m_subtitle;
  QString m_captions[2];
  QColor m_text;
  QColor m_muted;
  HalvixSwitch* m_mcp = nullptr;
  HalvixSwitch* m_write = nullptr;
  int m_captionTop = 36;
};

// One part of the account: its name on one line and what it holds wrapped
// below, both painted, with its Read (and Act) switches at the trailing end.
class McpResourceRow final : public QWidget {
public:
  static constexpr int margin = 6;
  static constexpr int spacing = 8;
  // Room for two columns, each with its gap: 2 * (52 + 8) = 120. It is held back from the text
  // even in a row with one column, so rows of equal width wrap their texts alike.
  static constexpr int switchesWidth = 2 * (McpSwitchColumn::columnWidth + spacing);

  McpResourceRow(QString title, QString description, const HalvixColors& c)
      : m_title(std::move(title)), m_description(std::move(description)), m_text(c.text), m_muted(c.textMuted),
        m_titleFont(HalvixPaint::font(QStringLiteral("Inter"), 500, 14)),
        m_descriptionFont(HalvixPaint::font(QStringLiteral("Inter"), 400, 12)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setProperty("title", m_title);
    setAccessibleName(m_title);
    setAccessibleDescription(m_description);
  }
  // The switch columns, leading one first; a row without Act keeps its place empty.
  void addColumn(McpSwitchColumn* column) {
    // Reparenting makes the row the column's owner. place() goes by the order of adding, so Read
    // has to be added before Act.
    column->setParent(this);
    m_columns.append(column);
    place();
  }
  // Lets a layout give the row the height its width needs: a narrower page adds lines to the
  // description and height to the row.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    int columns = 0;
    for (const McpSwitchColumn* column : m_columns) columns = qMax(columns, column->sizeHint().height());
    // The row is as high as the taller of text and switches, plus 6 above and below. At a width of
    // 320 the text wraps at 200.
    return 2 * margin + qMax(textHeight(width - switchesWidth), columns);
  }
  QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }
  QSize minimumSizeHint() const override { return QSize(switchesWidth + 40, heightForWidth(switchesWidth + 40)); }

protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LayoutDirectionChange) place();
    QWidget::changeEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int textWidth = qMax(0, width() - switchesWidth);
    const int textLeft = layoutDirection() == Qt::RightToLeft ? width() - textWidth : 0;
    const int titleHeight = QFontMetrics(m_titleFont).height();
    // In a row exactly as high as its text needs, this gives the margin of 6; a taller row centres
    // the text.
    const int top = qMax(margin, (height() - textHeight(textWidth)) / 2);
    p.setPen(m_text);
    mcpDrawLine(p, QRect(textLeft, top, textWidth, titleHeight), m_title, m_titleFont, layoutDirection() == Qt::RightToLeft);
    if (m_description.isEmpty()) return;
    p.setFont(m_descriptionFont);
    p.setPen(m_muted);
    // The width is reduced by switchesWidth as in heightForWidth(), so this is the layout that was
    // measured, and the 2 is the gap textHeight() counts.
    p.drawStaticText(QPointF(textLeft, top + titleHeight + 2), wrapped(textWidth));
  }

private:
  int textHeight(int width) const {
    const int title = QFontMetrics(m_titleFont).height();
    if (m_description.isEmpty()) return title;
    // qMax keeps the width from going below 0, which mcpText() would read as one unwrapped line.
    return title + 2 + qCeil(wrapped(qMax(0, width)).size().height());
  }
  QStaticText wrapped(int width) const {
    return mcpText(m_description, m_descriptionFont, width, layoutDirection() == Qt::RightToLeft);
  }
  // The columns from the trailing end: the first sits a column in from it.
  void place() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
      McpSwitchColumn* column = m_columns.at(i);
      // The first column has an offset of 60 and the second 0. A third would get -60 and fall
      // outside the row, so two is the limit.
      const int fromEnd = (1 - int(i)) * (McpSwitchColumn::columnWidth + spacing);
      const int x = rtl ? fromEnd : width() - McpSwitchColumn::columnWidth - fromEnd;
      const int h = column->sizeHint().height();
      column->setGeometry(x, qMax(margin, (height() - h) / 2), McpSwitchColumn::columnWidth, h);
    }
  }

  QString m_title;
  QString m_description;
  QColor m_text;
  QColor m_muted;
  QFont m_titleFont;
  QFont m_descriptionFont;
  QList<McpSwitchColumn*> m_columns;
};

// A text of the page (its intro, a heading, a card's lines), wrapped to the
// width the column gives it and painted from its kept layout: a label would
// shape it again on every paint. A screen reader reads it as text.
class McpTextBlock final : public QWidget, public HalvixAccessibleControl {
public:
  McpTextBlock(QString text, const QColor& colour, qreal pixelSize, int weight, QWidget* parent = nullptr)
      : QWidget(parent), m_text(std::move(text)), m_colour(colour),
        m_font(HalvixPaint::font(QStringLiteral("Inter"), weight, pixelSize)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  const QString& text() const { return m_text; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return qCeil(laidOut(qMax(1, width)).size().height()); }
  QSize sizeHint() const override {
    const int natural = qCeil(HalvixLabelSize::advance(m_text, m_font));
    // A short text asks for its own width and a long one for 400: a natural width of 120 gives
    // 120, one of 950 gives 400 and the height of the lines it then takes.
    const int width = qBound(1, natural, hintWidth);
    return QSize(width, heightForWidth(width));
  }
  // As a wrapped label: narrow, and one line high (the height the width gives comes from heightForWidth).
  QSize minimumSizeHint() const override {
    const int natural = qMax(1, qCeil(HalvixLabelSize::advance(m_text, m_font)));
    // The height is taken at the natural width, not at the 80 or less returned beside it; at 80 a
    // long text would report many lines as its minimum.
    return QSize(qMin(natural, minimumWidth), heightForWidth(natural));
  }
  HalvixAccessibleState accessibleState() const override {
    HalvixAccessibleState state;
    state.role = QAccessible::StaticText;
    state.name = m_text;
    state.focusable = false;
    return state;
  }
  void accessibleActivate() override {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(m_colour);
    p.setFont(m_font);
    // In the middle of a box taller than the text, as a label stands.
    const QStaticText text = laidOut(width());
    // In a box shorter than the text, qMax starts it at the top, so the first line stays visible.
    p.drawStaticText(QPointF(0, qMax(0.0, (height() - text.size().height()) / 2)), text);
  }

private:
  // A wrapped label asks for about this width before its column gives it one.
  static constexpr int hintWidth = 400;
  static constexpr int minimumWidth = 80;
  // Direction is part of the cached key, so a change of layout direction brings another layout,
  // aligned to the other edge.
  QStaticText laidOut(int width) const { return mcpText(m_text, m_font, width, layoutDirection() == Qt::RightToLeft); }

  QString m_text;
  QColor m_colour;
  QFont m_font;
};

// Has no parent by default, so the layout it is added to has to take it over.
QWidget* mcpBlock(const QString& text, const QColor& colour, qreal pixelSize, int weight = 400, QWidget* parent = nullptr) {
  return new McpTextBlock(text, colour, pixelSize, weight, parent);
}

constexpr qsizetype kLazyRowsPerStep = 20;

// A one-pixel line in the border colour, painted: a style sheet of its own
// would style it apart from the page.
class McpDivider final : public QWidget {
public:
  explicit McpDivider(const QColor& colour) : m_colour(colour) { setFixedHeight(1); }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
  QColor m_colour;
};

QWidget* mcpDivider(const HalvixColors& c) { return new McpDivider(c.border); }

}  // namespace

McpAccessScreen::McpAccessScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mcp-access"));
  QPointer<McpAccessScreen> self(this);
  // The message callback holds the page weakly, so a message that comes after the page is gone
  // shows nothing.
  m_controller = new McpAccessController(
      [self](const QString& message) {
        if (self) HalvixSnackbar::show(self, message, HalvixTone::alert);
      },
      this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_state = new HalvixPageState(QStringLiteral("mcp-access"));
  DashboardScaffoldOptions options;
  options.titleText = tx::settingsMcpTitle;
  options.body = m_state;
  options.showBack = true;
  options.hideDrawer = true;
  options.hideBottomNav = true;
  QPointer<McpAccessController> controller(m_controller);
  options.onRefresh = [controller] {
    if (controller) fireAndForget(controller->load(), QStringLiteral("mcp_access.refresh"));
  };
  layout->addWidget(new DashboardScaffold(std::move(options)));
  // render() replaces the content, including the switch or header whose click may have led here,
  // so changes ask this object for a rebuild and do not call render() themselves.
  m_rebuild = new QueuedRebuild(this, [this] { render(); });
  connect(m_controller, &McpAccessController::changed, this, [this] { m_rebuild->schedule(); });
  render();
  fireAndForget(m_controller->load(), QStringLiteral("mcp_access.load"));
}

void McpAccessScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new McpAccessScreen; });
}

// Loading is checked first, then the error; the lists are read only when neither is set. Both
// early returns leave m_scroll as it was.
void McpAccessScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_state->setLoadingCaption(t.text(tx::settingsLoading));
  if (m_controller->loading()) {
    m_state->showLoading();
    return;
  }
  if (m_controller->error()) {
    QPointer<McpAccessController> controller(m_controller);
    m_state->showError(*m_controller->error(), t.text(tx::settingsRetry), [controller] {
      if (controller) fireAndForget(controller->load(), QStringLiteral("mcp_access.retry"));
    });
    return;
  }
  // Has to be read before setContent() puts the new area in place. When the present content is no
  // scroll area, m_scroll keeps its value.
  if (auto* old = qobject_cast<QScrollArea*>(m_state->content())) m_scroll = old->verticalScrollBar()->value();
  m_state->setContent(content());
  m_state->showContent();
}

QWidget* McpAccessScreen::content() {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  QPointer<McpAccessController> controller(m_controller);
  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = AiAccessParts::scrollingColumn(column);
  scroll->setObjectName(QStringLiteral("mcp-access-content"));
  column->setSpacing(8);
  column->addWidget(mcpBlock(t.text(tx::settingsMcpIntro), c.textMuted, 13));
  column->addSpacing(8);
  column->addWidget(mcpBlock(t.text(tx::settingsMcpAccountDataAccess), c.text, 15, 700));
  column->addWidget(mcpBlock(t.text(tx::settingsMcpAccountDataDescription), c.textMuted, 12));
  for (const ResourceAccess& resource : m_controller->resources()) column->addWidget(resourceTile(resource));
  column->addWidget(mcpDivider(c));
  auto* own = mcpBlock(t.text(tx::settingsMcpYourDevices), c.text, 15, 700);
  own->setObjectName(QStringLiteral("mcp-your-devices"));
  column->addWidget(own);
  if (m_controller->ownRows().isEmpty()) {
    auto* empty = new HalvixEmptyState(t.text(tx::settingsMcpNoDevices), t.text(tx::settingsMcpNoDevicesMessage),
                                       AiAccessParts::iconOf(QStringLiteral("device"), 40, c.textMuted));
    empty->setObjectName(QStringLiteral("mcp-no-devices"));
    column->addWidget(empty);
  }
  // The rows from here on are made about a screenful at a time as the list
  // nears the end of what is made, so a long list shows at once. A rebuild
  // makes at least as many as the last one showed, so the kept scroll
  // position is still there.
  QList<std::function<QWidget*()>> rows;
  for (const McpOwnRow& row : m_controller->ownRows()) {
    const QString id = row.device.id;
    // The builder may run later, when the controller's lists have changed, so it captures copies
    // of the row and id and no reference into them. The callbacks hold the controller weakly.
    rows.append([this, controller, row, id]() -> QWidget* {
      const QString kind = kindLabel(AppLocalizations::of(this), row.device.type);
      return deviceTile(
          QStringLiteral("mcp-own-") + id, row.canWrite, row.enabled, row.device.name,
          [controller, id](bool on) {
            if (controller) fireAndForget(controller->toggleOwn(id, McpFlag::enabled, on), QStringLiteral("mcp_access.own"));
          },
          [controller, id](bool on) {
            if (controller) fireAndForget(controller->toggleOwn(id, McpFlag::canWrite, on), QStringLiteral("mcp_access.own"));
          },
          kind);
    });
  }
  const QList<McpSharePerson> people = m_controller->people();
  // Divider and heading are rows of the lazy list themselves, so they come in order after the last
  // own device and are left out when nobody is listed.
  if (!people.isEmpty()) {
    rows.append([c] { return mcpDivider(c); });
    rows.append([this, c] {
      auto* heading = mcpBlock(AppLocalizations::of(this).text(tx::settingsMcpSharedDevices), c.text, 15, 700);
      heading->setObjectName(QStringLiteral("mcp-shared-heading"));
      return heading;
    });
  }
  // person.shares holds indices into this list, so people and shares must come from the same state
  // of the controller. Both are copied here for builders that run later.
  const QList<ShareMcpRow> shares = m_controller->shares();
  for (const McpSharePerson& person : people)
    rows.append([this, person, shares] { return personCard(person, shares); });
  // A layout within the column: rows made later are appended to it and so stay above the stretch
  // added after it.
  auto* list = new QVBoxLayout;
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(column->spacing());
  column->addLayout(list);
  auto* lazy = new LazyRows(scroll, rows.size(), [rows, list](qsizetype i) {
    QWidget* row = rows.at(i)();
    list->addWidget(row);
    return row;
  }, kLazyRowsPerStep);
  lazy->makeUpTo(m_shownRows);
  QScrollBar* bar = scroll->verticalScrollBar();
  // The count only grows, so a later rebuild makes no fewer rows than were once shown. Both
  // connections below have lazy as their context and end with it, so a replaced list can no longer
  // write here.
  const auto shown = [this, lazy] { m_shownRows = qMax(m_shownRows, lazy->made()); };
  shown();
  connect(bar, &QScrollBar::valueChanged, lazy, shown);
  connect(bar, &QScrollBar::rangeChanged, lazy, shown);
  column->addStretch(1);
  // The place in the list comes back once the list is laid out that far.
  const int keep = m_scroll;
  if (keep > 0) {
    // The handler has to disconnect itself, but its handle exists only once connect() has
    // returned; the shared pointer lets the lambda reach the value assigned afterwards.
    auto restore = std::make_shared<QMetaObject::Connection>();
    *restore = connect(bar, &QScrollBar::rangeChanged, scroll, [bar, keep, restore](int, int maximum) {
      // Setting the value earlier would clamp it to the present maximum. With 900 to restore, a
      // maximum of 400 is ignored and one of 1100 sets it, once; after that the user's scrolling
      // is left alone.
      if (maximum < keep) return;
      QObject::disconnect(*restore);
      bar->setValue(keep);
    });
  }
  return scroll;
}

// Builds a card whose device rows exist only while it is open. Which cards are open is kept in
// m_expanded by user id, so it outlasts the rebuild that a click on the header asks for.
QWidget* McpAccessScreen::personCard(const McpSharePerson& person, const QList<ShareMcpRow>& shares) {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  QPointer<McpAccessController> controller(m_controller);
  auto* inner = new QWidget;
  auto* box = new QVBoxLayout(inner);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(6);
  auto* header = new QToolButton(inner);
  header->setObjectName(QStringLiteral("mcp-person-header"));
  header->setAutoRaise(true);
  header->setToolButtonStyle(Qt::ToolButtonTextOnly);
  header->setCursor(Qt::PointingHandCursor);
  header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* headerBox = new QHBoxLayout(header);
  headerBox->setContentsMargins(0, 0, 0, 0);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* who = mcpBlock(person.label.isEmpty() ? t.text(tx::settingsMcpSharedWithSomeone) : t.text(tx::settingsMcpSharedWith, person.label),
                       c.text, 14, 600, header);
  who->setObjectName(QStringLiteral("mcp-person-title"));
  // The texts and the chevron lie on top of the button; letting the mouse through makes a click on
  // them a click on the header.
  who->setAttribute(Qt::WA_TransparentForMouseEvents);
  titles->addWidget(who);
  auto* count = mcpBlock(t.text(tx::settingsDeviceCount, int(person.shares.size())), c.textMuted, 12, 400, header);
  count->setAttribute(Qt::WA_TransparentForMouseEvents);
  titles->addWidget(count);
  headerBox->addLayout(titles, 1);
  const bool open = m_expanded.contains(person.userId);
  auto* chevron = AiAccessParts::icon(open ? QStringLiteral("chevron-left") : QStringLiteral("chevron-right"), 18,
                                      c.textMuted, header);
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  headerBox->addWidget(chevron);
  header->setMinimumHeight(48);
  const QString userId = person.userId;
  connect(header, &QToolButton::clicked, this, [this, userId] {
    // remove() returns true when the id was there, so this closes an open card and opens a closed
    // one.
    if (!m_expanded.remove(userId)) m_expanded.insert(userId);
    m_rebuild->schedule();
  });
  box->addWidget(header);
  if (open) {
    for (int index : person.shares) {
      // An index outside the list is skipped, as at() must not be given one.
      if (index < 0 || index >= shares.size()) continue;
      const ShareMcpRow& share = shares.at(index);
      const QString sharedUser = share.sharedUserId;
      const QString deviceId = share.deviceId;
      // The object name joins user and device, so the same device under two people gets two names.
      // The empty subtitle at the end gives a row with one centred line.
      box->addWidget(deviceTile(
          QStringLiteral("mcp-share-") + sharedUser + u'-' + deviceId, share.mcpCanWrite, share.mcpEnabled,
          m_controller->deviceName(deviceId),
          [controller, sharedUser, deviceId](bool on) {
            if (controller)
              fireAndForget(controller->toggleShare(sharedUser, deviceId, McpFlag::enabled, on), QStringLiteral("mcp_access.share"));
          },
          [controller, sharedUser, deviceId](bool on) {
            if (controller)
              fireAndForget(controller->toggleShare(sharedUser, deviceId, McpFlag::canWrite, on), QStringLiteral("mcp_access.share"));
          },
          QString()));
    }
  }
  auto* card = new HvSurface(inner);
  card->setObjectName(QStringLiteral("mcp-person-") + person.userId);
  card->setPadding(QMargins(12, 8, 12, 8));
  return card;
}

// canWrite comes before enabled here, while McpDeviceRow::setSwitches() takes enabled first; two
// bools in the wrong order would still compile.
QWidget* McpAccessScreen::deviceTile(const QString& name, bool canWrite, bool enabled, const QString& title,
                                     std::function<void(bool)> onEnabled, std::function<void(bool)> onWrite,
                                     const QString& subtitle) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* row = new McpDeviceRow(title, subtitle, t.text(tx::settingsMcpSwitchMcp), t.text(tx::settingsMcpSwitchWrite), hv(this));
  row->setObjectName(name);
  // Write depends on MCP: with MCP off it gets no callback and is shown disabled, still with its
  // own value.
  row->setSwitches(enabled, std::move(onEnabled), canWrite, enabled ? std::move(onWrite) : std::function<void(bool)>());
  return row;
}

QWidget* McpAccessScreen::resourceTile(const ResourceAccess& resource) {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  QPointer<McpAccessController> controller(m_controller);
  const QString key = resource.resource;
  auto* tile = new McpResourceRow(resource.label, resource.description, c);
  tile->setObjectName(QStringLiteral("mcp-resource-") + key);
  // Read keeps its callback in both states, or it could not be turned on again.
  tile->addColumn(new McpSwitchColumn(t.text(tx::settingsMcpSwitchRead), resource.enabled, [controller, key](bool on) {
    if (controller) fireAndForget(controller->toggleResource(key, McpFlag::enabled, on), QStringLiteral("mcp_access.resource"));
  }, QStringLiteral("mcp-read-switch"), c));
  if (resource.supportsWrite) {
    std::function<void(bool)> onAct;
    // Act works only while Read is on; left empty, onAct makes the switch disabled, though it
    // still shows canWrite.
    if (resource.enabled)
      onAct = [controller, key](bool on) {
        if (controller) fireAndForget(controller->toggleResource(key, McpFlag::canWrite, on), QStringLiteral("mcp_access.resource"));
      };
    tile->addColumn(new McpSwitchColumn(t.text(tx::settingsMcpSwitchAct), resource.canWrite, std::move(onAct),
                                        QStringLiteral("mcp-act-switch"), c));
  }
  return tile;
}
