/*
 * Builds the AI hub page, a scrolling column of tiles under section headings, and opens the page
 * behind a tapped tile. A fixed table gives each tile its glyph and text keys, rebuild() turns the
 * entries into widgets, and a tap goes back through the tile's key to openTile(). Whether the page
 * was opened from a chat is read once from the route arguments and changes which tiles are shown
 * and in what order. The frame around the column is built once, while the column is emptied and
 * filled again on every rebuild. registerRoute() makes the page available both as a dashboard tab
 * and as a screen of its own.
 */
#include "features/ai_hub/ai_hub_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/voice_assist/wake/wake_word_mute_button.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "core/widgets/pages/page_opener.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/mcp.h"
#include "l10n/keys/nav.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {

using HubText = tx::Key<>;

// The key ties a tile together: hubTile() finds the entry by it, the widget's object name ends in
// it and openTile() branches on it. A new tile therefore needs an entry here, a place in rebuild()
// and tileKeys(), and a branch in openTile().
struct HubTileEntry {
  const char* key;
  const char* glyph;
  HubText title;
  HubText subtitle;
};

// In the order of the page; where each one leads is openTile's.
const HubTileEntry hubTiles[] = {
    {"chat", "sparkle", tx::aiHubChatWithAi, tx::aiHubChatSubtitle},
    {"setup", "tune", tx::settingsSetupAiTitle, tx::aiHubSetupSubtitle},
    {"priority", "menu", tx::aiHubAiPriority, tx::aiHubAiPrioritySubtitle},
    {"connectors", "link", tx::aiHubConnectors, tx::aiHubConnectorsSubtitle},
    {"mcp", "hub", tx::mcpSrvTitle, tx::mcpSrvSettingsSubtitle},
    {"subscription", "wallet", tx::aiHubSubscriptionPlans, tx::aiHubSubscriptionSubtitle},
    {"usage", "chart", tx::aiHubAiUsage, tx::aiHubUsageSubtitle},
    {"agent", "person", tx::aiHubMyAgent, tx::aiHubMyAgentSubtitle},
    {"tasks", "alarm", tx::aiHubScheduledTasks, tx::aiHubScheduledTasksSubtitle},
    {"relay", "sync_problem", tx::aiHubAgentRelay, tx::aiHubAgentRelaySubtitle},
    {"calls", "phone", tx::aiCallsTitle, tx::aiCallsPlaceCta},
};

// Compares the text of the keys, not their pointers. An unknown key gives the first entry, so the
// returned reference is valid for any input, but a mistyped key shows up as a second chat tile.
const HubTileEntry& hubTile(const char* key) {
  for (const HubTileEntry& entry : hubTiles)
    if (qstrcmp(entry.key, key) == 0) return entry;
  return hubTiles[0];
}

// The round badge of a tile or of the header: the accent gradient with a
// white glyph, or the tinted accent with an accent glyph.
class AiHubBadge final : public QWidget {
public:
  AiHubBadge(QString glyph, bool filled, int diameter, QWidget* parent)
      : QWidget(parent), m_glyph(std::move(glyph)), m_filled(filled) {
    setFixedSize(diameter, diameter);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    // The colours are looked up at every paint, so the badge needs no stored copy and a repaint is
    // enough to follow a changed theme.
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    p.setPen(Qt::NoPen);
    if (m_filled)
      p.setBrush(c.brandGradientDiag(box));
    else
      p.setBrush(c.primarySoft);
    p.drawEllipse(box);
    // The glyph takes half the diameter and is centred: a badge of 52 gets a glyph of 26 at offset
    // 13, one of 40 a glyph of 20 at offset 10.
    const int glyph = width() / 2;
    const QPixmap art = NavGlyphs::pixmap(m_glyph, glyph, m_filled ? QColor(Qt::white) : c.primary, devicePixelRatioF());
    p.drawPixmap(QRect((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), art);
  }

private:
  QString m_glyph;
  bool m_filled;
};

// Makes a wrapping label without a parent; the layout it is added to brings it under the right
// widget. The object name lets a label be found whatever the language.
QLabel* hubLabel(const QString& text, qreal px, int weight, const QColor& color, const QString& name,
                 qreal spacing = 0) {
  auto* label = new HalvixTextLabel;
  // Without this Qt would guess the format, and a text that looks like markup would be rendered as
  // rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  label->setObjectName(name);
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, px, spacing), color);
  return label;
}

QWidget* hubHeader(const AppLocalizations& t, const HalvixColors& c) {
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("ai-hub-header"));
  auto* line = new QHBoxLayout(header);
  line->setContentsMargins(4, 4, 4, 8);
  line->setSpacing(14);
  line->addWidget(new AiHubBadge(QStringLiteral("sparkle"), true, 52, header), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // The product's name, the same in every language.
  texts->addWidget(hubLabel(QString::fromLatin1(AiHubScreen::headerTitle), 22, 700, c.text,
                            QStringLiteral("ai-hub-header-title")));
  texts->addWidget(hubLabel(t.text(tx::aiHubHeaderTagline), 14, 400, c.textMuted, QStringLiteral("ai-hub-header-tagline")));
  // The inner layout was made without a parent; adding it here hands it and its labels to the
  // header. The stretch of 1 gives the texts all the width the badge leaves.
  line->addLayout(texts, 1);
  return header;
}

QWidget* hubSection(const QString& key, const QString& text, const HalvixColors& c) {
  QLabel* label = hubLabel(text, 12, 700, c.textMuted, QStringLiteral("ai-hub-section:") + key, 1.2);
  label->setContentsMargins(4, 12, 4, 0);
  return label;
}

// Builds one tile as a row of badge, texts and chevron inside a tappable surface. The highlighted
// flag goes to both the badge, which is then filled with the gradient, and the surface, so the two
// always agree.
HvSurface* hubTileWidget(const HubTileEntry& entry, bool highlighted, const AppLocalizations& t, const HalvixColors& c,
                         std::function<void()> onTap) {
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(14);
  line->addWidget(new AiHubBadge(QString::fromLatin1(entry.glyph), highlighted, 40, inner), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(hubLabel(t.text(entry.title), 15, 700, c.text, QStringLiteral("ai-hub-tile-title")));
  texts->addWidget(hubLabel(t.text(entry.subtitle), 12.5, 400, c.textMuted, QStringLiteral("ai-hub-tile-subtitle")));
  line->addLayout(texts, 1);
  auto* chevron = new QLabel(inner);
  // The layout direction is passed along because "forward" points the other way in right-to-left
  // languages.
  chevron->setPixmap(NavGlyphs::pixmap(QStringLiteral("chevron_right"), 18, c.textMuted, inner->devicePixelRatioF(),
                                       inner->layoutDirection()));
  line->addWidget(chevron, 0, Qt::AlignVCenter);
  auto* tile = new HvSurface(inner);
  tile->setObjectName(QStringLiteral("ai-hub-tile:") + QString::fromLatin1(entry.key));
  tile->setPadding(QMargins(14, 12, 14, 12));
  tile->setHighlighted(highlighted);
  tile->setOnTap(std::move(onTap));
  return tile;
}

// Pages the hub opens that are not in this version name themselves.
void nameHubPlaceholders() {
  using Title = tx::Key<>;
  // These names must match the screen names openTile() passes to PageOpener, or the title would be
  // set for a screen that is never asked for.
  const std::pair<const char*, Title> titles[] = {
      {"AiConnectorsScreen", tx::aiHubConnectors},
      {"UserMcpServersScreen", tx::mcpSrvTitle},
      {"AiUsageScreen", tx::aiHubAiUsage},
      {"QovAgentScreen", tx::aiHubMyAgent},
  };
  // The title is handed over as a function of the localizations, so it is looked up in the
  // language in use when it is needed. The key is copied into the lambda, as the loop's reference
  // ends with this function.
  for (const auto& [screen, title] : titles)
    PlaceholderScreen::setScreenTitle(QString::fromLatin1(screen),
                                      [title = title](const AppLocalizations& t) { return t.text(title); });
}

}  // namespace

// The order matters here: the column must exist before rebuild() fills it, and the frame before
// the queued rebuild can set its title. The chat flag is fixed for the life of the widget, so a
// page opened with other arguments needs a new instance.
AiHubScreen::AiHubScreen(const QVariant& routeArguments, QWidget* parent)
    : QWidget(parent), m_fromChat(isFromChat(routeArguments)) {
  setObjectName(QStringLiteral("ai-hub-screen"));
  const AppLocalizations& t = AppLocalizations::of(this);
  m_content = new QWidget;
  m_content->setObjectName(QStringLiteral("ai-hub-body"));
  m_content->setAutoFillBackground(false);
  m_column = new QVBoxLayout(m_content);
  m_column->setContentsMargins(16, 16, 16, 24);
  m_column->setSpacing(10);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("ai-hub-scroll"));
  // Lets the content follow the width of the viewport, which the word-wrapped labels need to break
  // their lines at the visible edge.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(m_content);

  auto* mute = new WakeWordMuteButton(22);
  // The pointer turns null when the screen is destroyed, so a press that arrives late does
  // nothing.
  QPointer<AiHubScreen> self(this);
  HalvixIconButtonOptions gear;
  gear.icon = NavGlyphs::icon(QStringLiteral("settings"), 22, hv(this).text);
  gear.tooltip = t.text(tx::settingsAiProviderTitle);
  gear.onPressed = [self] {
    if (self) self->openProviderSettings();
  };
  auto* settings = new HalvixIconButton(gear);
  settings->setObjectName(QStringLiteral("ai-hub-settings"));

  DashboardScaffoldOptions options;
  options.titleText = tx::navAi;
  // The same constant is used to register the tab, which keeps the frame's current route and the
  // tab's route equal.
  options.currentRoute = QString::fromLatin1(route);
  options.body = scroll;
  options.actions = {mute, settings};
  m_frame = new DashboardScaffold(std::move(options));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_frame);
  rebuild();
  // The page stays built as a tab: texts and colours follow in place.
  new QueuedRebuild(this, [this, settings] {
    // The title and the tooltip sit outside the column, so rebuild() does not reach them and they
    // are set here.
    const AppLocalizations& now = AppLocalizations::of(this);
    m_frame->setTitle(now.text(tx::navAi));
    settings->setToolTip(now.text(tx::settingsAiProviderTitle));
    rebuild();
  });
}

// Accepts only a map whose "fromChat" is a real bool. A missing key gives an invalid variant and
// so false, and the text "true" or the number 1 also count as false, since the type is checked
// before the value.
bool AiHubScreen::isFromChat(const QVariant& arguments) {
  if (arguments.typeId() != QMetaType::QVariantMap) return false;
  const QVariant flag = arguments.toMap().value(QStringLiteral("fromChat"));
  return flag.typeId() == QMetaType::Bool && flag.toBool();
}

// Lists the keys in the order rebuild() lays the tiles out, and must be changed together with it.
// Opened from a chat, the page has ten tiles starting with "usage"; otherwise it has eleven,
// starting with "chat", and "usage" follows "subscription".
QStringList AiHubScreen::tileKeys() const {
  QStringList keys;
  if (m_fromChat)
    keys << QStringLiteral("usage");
  else
    keys << QStringLiteral("chat");
  keys << QStringLiteral("setup") << QStringLiteral("priority") << QStringLiteral("connectors") << QStringLiteral("mcp")
       << QStringLiteral("subscription");
  if (!m_fromChat) keys << QStringLiteral("usage");
  keys << QStringLiteral("agent") << QStringLiteral("tasks") << QStringLiteral("relay") << QStringLiteral("calls");
  return keys;
}

void AiHubScreen::rebuild() {
  // takeAt() hands over the layout item but not its widget, so both have to be disposed of. The
  // widget is hidden at once and deleted later, which keeps old tiles from showing beside the new
  // ones and lets an event still running in one of them end first. The closing stretch has no
  // widget, hence the check.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QPointer<AiHubScreen> self(this);
  const auto tile = [&](const char* key) {
    // The closure keeps its own QString, so the tap does not depend on this call's locals, which
    // are gone by then.
    const QString k = QString::fromLatin1(key);
    // Only the chat tile is highlighted, so a page opened from a chat has no highlighted tile.
    m_column->addWidget(hubTileWidget(hubTile(key), k == u"chat", t, c, [self, k] {
      if (self) self->openTile(k);
    }));
  };
  m_column->addWidget(hubHeader(t, c));
  tile(m_fromChat ? "usage" : "chat");
  m_column->addWidget(hubSection(QStringLiteral("setup"), t.text(tx::aiHubSectionSetup), c));
  for (const char* key : {"setup", "priority", "connectors", "mcp"}) tile(key);
  m_column->addWidget(hubSection(QStringLiteral("plan"), t.text(tx::aiHubSectionPlanUsage), c));
  tile("subscription");
  if (!m_fromChat) tile("usage");
  m_column->addWidget(hubSection(QStringLiteral("agent"), t.text(tx::aiHubSectionAgent), c));
  for (const char* key : {"agent", "tasks", "relay", "calls"}) tile(key);
  // Takes up the spare height, so on a tall window the tiles stay together at the top.
  m_column->addStretch(1);
}

// Shared by the gear button and the "setup" tile, so both lead to the same page.
void AiHubScreen::openProviderSettings() {
  PageOpener::screen(this, QStringLiteral("SetupAiScreen"), QStringLiteral("SetupAiScreen"));
}

// Maps a tile's key to its page. A key without a branch here opens nothing and gives no message.
void AiHubScreen::openTile(const QString& key) {
  if (key == u"chat") {
    PageOpener::named(this, QStringLiteral("/dashboard/ai-room"), QVariantMap{{QStringLiteral("newChat"), true}});
  } else if (key == u"setup") {
    openProviderSettings();
  } else if (key == u"priority") {
    PageOpener::screen(this, QStringLiteral("AiPriorityScreen"), QStringLiteral("AiPriorityScreen"));
  } else if (key == u"connectors") {
    PageOpener::screen(this, QStringLiteral("AiConnectorsScreen"), QStringLiteral("AiConnectorsScreen"));
  } else if (key == u"mcp") {
    PageOpener::screen(this, QStringLiteral("UserMcpServersScreen"), QStringLiteral("UserMcpServersScreen"));
  } else if (key == u"subscription") {
    PageOpener::named(this, QStringLiteral("/dashboard/subscription"));
  } else if (key == u"usage") {
    PageOpener::screen(this, QStringLiteral("AiUsageScreen"), QStringLiteral("/dashboard/ai-usage"));
  } else if (key == u"agent") {
    // "agent" and "tasks" open the same screen under the same route; only the last argument, the
    // tab to start on, differs.
    PageOpener::screen(this, QStringLiteral("QovAgentScreen"), QStringLiteral("/dashboard/qov-agent"), 0);
  } else if (key == u"tasks") {
    // The agent's tabs: Overview 0, Activity 1, Hosts 2, Schedule 3, Tasks 4.
    PageOpener::screen(this, QStringLiteral("QovAgentScreen"), QStringLiteral("/dashboard/qov-agent"), 4);
  } else if (key == u"relay") {
    PageOpener::named(this, QStringLiteral("/dashboard/agent-relay"));
  } else if (key == u"calls") {
    PageOpener::named(this, QStringLiteral("/ai/calls"));
  }
}

// Registers two builders for the same widget: the shell's tab takes its arguments from the shell,
// the separate screen from its route. Both pass them to the constructor, which reads the chat flag
// from them.
void AiHubScreen::registerRoute() {
  DashboardShell::setTabBuilder(QString::fromLatin1(route), [](DashboardShell& shell) -> QWidget* {
    return new AiHubScreen(shell.routeArguments());
  });
  AppRoutes::setScreenBuilder(QStringLiteral("AiHubScreen"), [](const RouteTarget& target, Route& r) -> QWidget* {
    // The target's own input wins, and the route's arguments count only when there is none. The
    // two are not merged, so an input without "fromChat" gives the ordinary page even if the
    // route's arguments carry the flag.
    return new AiHubScreen(target.input.value_or(r.arguments()));
  });
  nameHubPlaceholders();
}
