/*
 * Draws the AI set-up menu from one table of tiles and registers the pages behind it. The
 * constructor builds the frame, and rebuild() fills its column from the table, again whenever the
 * queued rebuild runs. A tap carries the tile's key to openTile(), which turns it into a screen
 * name or a route. Those names resolve through AppRoutes, so registerRoutes() has to run before a
 * tile is tapped.
 */
#include "features/settings/presentation/screens/setup_ai_screen.h"

#include "features/settings/presentation/screens/ai_diagnostics_screen.h"
#include "features/settings/presentation/screens/ai_fallback_order_screen.h"
#include "features/settings/presentation/screens/ai_nodes_presence_screen.h"
#include "features/settings/presentation/screens/ai_priority_screen.h"
#include "features/settings/presentation/screens/model_priority_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/page_opener.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/screens/ai_platform_connection_screen.h"
#include "features/settings/presentation/screens/be_ai_provider_screen.h"
#include "features/settings/presentation/screens/hf_model_search_screen.h"
#include "features/settings/presentation/screens/use_ai_provider_screen.h"
#include "features/settings/presentation/voice/voice_settings_routes.h"
#include "features/settings/presentation/widgets/settings_sub_page.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {

using SetupText = tx::Key<>;

// One tile of the menu. The key is what openTile() compares, and the texts are kept as translation
// keys so that each rebuild reads them in the current language.
struct SetupTileEntry {
  const char* key;
  const char* glyph;
  SetupText title;
  SetupText subtitle;
};

// The order here is the order on the page and in tileKeys(). A new entry also needs a branch in
// openTile(), or its tile will show but open nothing.
const SetupTileEntry setupTiles[] = {
    {"use", "mic", tx::settingsSetupAiUseProviderTitle,
     tx::settingsSetupAiUseProviderSubtitle},
    {"providers", "hub", tx::settingsSetupAiProvidersTitle,
     tx::settingsSetupAiProvidersSubtitle},
    {"be", "wifi_tethering", tx::settingsSetupAiBeProviderTitle,
     tx::settingsSetupAiBeProviderSubtitle},
    {"nodes", "devices", tx::settingsAiNodesTitle, tx::settingsSetupAiNodesSubtitle},
    {"priority", "menu", tx::settingsSetupAiOnDevicePriorityTitle,
     tx::settingsSetupAiOnDevicePrioritySubtitle},
    // The diagnostics have a route of their own and no place in the drawer.
    {"diagnostics", "sync_problem", tx::settingsAiDiagnosticsTitle,
     tx::settingsAiDiagnosticsHeadline},
};

// The tinted square takes its colour from the primary colour at 0.12 opacity. HexArgb keeps that
// opacity in the style sheet, where the plain colour name would drop it.
QLabel* setupIconSquare(const QString& glyph, const HalvixColors& c) {
  auto* square = new QLabel;
  square->setFixedSize(46, 46);
  square->setAlignment(Qt::AlignCenter);
  square->setPixmap(NavGlyphs::pixmap(glyph, 22, c.primary, square->devicePixelRatioF()));
  square->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;")
                            .arg(HalvixPaint::withAlpha(c.primary, 0.12).name(QColor::HexArgb)));
  return square;
}

// Lays out icon, texts and chevron in a row and wraps it in a surface that takes the tap. The
// texts have the only stretch, so they fill the width and push the chevron to the far end.
HvSurface* setupBigTile(const SetupTileEntry& entry, const AppLocalizations& t, const HalvixColors& c,
                        std::function<void()> onTap) {
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(14);
  line->addWidget(setupIconSquare(QString::fromLatin1(entry.glyph), c), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(settings_sub_page::label(t.text(entry.title), 15, 600, c.text, QStringLiteral("setup-ai-tile-title")));
  texts->addWidget(settings_sub_page::label(t.text(entry.subtitle), 12.5, 400, c.textMuted, QStringLiteral("setup-ai-tile-subtitle")));
  line->addLayout(texts, 1);
  auto* chevron = new QLabel;
  // The layout direction goes along so that the arrow can point the right way in right-to-left
  // languages.
  chevron->setPixmap(NavGlyphs::pixmap(QStringLiteral("chevron_right"), 18, c.textMuted, inner->devicePixelRatioF(),
                                       inner->layoutDirection()));
  line->addWidget(chevron, 0, Qt::AlignVCenter);
  auto* tile = new HvSurface(inner);
  // Yields names such as "setup-ai-tile:use", which tell the tiles apart although they share one
  // builder.
  tile->setObjectName(QStringLiteral("setup-ai-tile:") + QString::fromLatin1(entry.key));
  tile->setOnTap(std::move(onTap));
  return tile;
}

// A page of its own: the screen by its name on a route of that name.
void openSetupPage(QWidget* from, const char* screen, const QVariant& input = QVariant()) {
  const QString name = QString::fromLatin1(screen);
  PageOpener::screen(from, name, name, input);
}

}  // namespace

// The column must be taken from the page before rebuild(), which fills it through m_column.
SetupAiScreen::SetupAiScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("setup-ai-screen"));
  const settings_sub_page::Scrolling page =
      settings_sub_page::scrolling(this, AppLocalizations::of(this).text(tx::settingsSetupAiTitle), 12);
  m_column = page.column;
  DashboardScaffold* frame = page.frame;
  rebuild();
  new QueuedRebuild(this, [this, frame] {
    // The title was handed over as finished text, not as a key, so it has to be set again along
    // with the tiles.
    frame->setTitle(AppLocalizations::of(this).text(tx::settingsSetupAiTitle));
    rebuild();
  });
}

// Read from the table, so the list cannot drift from what is drawn: use, providers, be, nodes,
// priority, diagnostics.
QStringList SetupAiScreen::tileKeys() {
  QStringList keys;
  for (const SetupTileEntry& entry : setupTiles) keys << QString::fromLatin1(entry.key);
  return keys;
}

void SetupAiScreen::rebuild() {
  // Taking item 0 until none is left empties the column whatever it holds, the spacing and the
  // closing stretch included.
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater() leaves the widget alive until control returns to the event loop. Hiding it
      // now keeps old and new tiles from showing together.
      w->hide();
      w->deleteLater();
    }
    // Deleting a layout item does not delete its widget, so the two are released separately. For a
    // spacer this is the whole clean-up.
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* intro = new QWidget;
  auto* introLine = new QHBoxLayout(intro);
  introLine->setContentsMargins(0, 0, 0, 0);
  introLine->setSpacing(12);
  auto* icon = new QLabel;
  icon->setPixmap(NavGlyphs::pixmap(QStringLiteral("tune"), 20, c.primary, devicePixelRatioF()));
  introLine->addWidget(icon, 0, Qt::AlignTop);
  introLine->addWidget(settings_sub_page::label(t.text(tx::settingsSetupAiIntro), 13, 400, c.textMuted, QStringLiteral("setup-ai-intro-text")), 1);
  auto* panel = new HvSurface(intro);
  panel->setObjectName(QStringLiteral("setup-ai-intro"));
  m_column->addWidget(panel);
  m_column->addSpacing(4);
  // The tap handlers hold a guarded pointer and their own copy of the key, so they rely neither on
  // the screen still being there nor on the loop variable.
  QPointer<SetupAiScreen> self(this);
  for (const SetupTileEntry& entry : setupTiles) {
    const QString key = QString::fromLatin1(entry.key);
    m_column->addWidget(setupBigTile(entry, t, c, [self, key] {
      if (self) self->openTile(key);
    }));
  }
  // Takes up the spare height, so the tiles stay at the top instead of spreading over a tall
  // window.
  m_column->addStretch(1);
}

// Five keys open a screen by its name, which must match a name registered in registerRoutes()
// letter for letter. The diagnostics go through their named route instead. An unknown key does
// nothing.
void SetupAiScreen::openTile(const QString& key) {
  if (key == u"use")
    openSetupPage(this, "UseAiProviderScreen");
  else if (key == u"providers")
    openSetupPage(this, "AiPlatformConnectionScreen");
  else if (key == u"be")
    openSetupPage(this, "BeAiProviderScreen");
  else if (key == u"nodes")
    openSetupPage(this, "AiNodesPresenceScreen");
  else if (key == u"priority")
    openSetupPage(this, "ModelPriorityScreen");
  else if (key == u"diagnostics")
    PageOpener::named(this, QStringLiteral("/dashboard/ai-diagnostics"));
}

void SetupAiScreen::registerRoutes() {
  // Adapts a maker without arguments to the builder signature, dropping the route and its target
  // because these screens need no input. The maker is copied into the builder, and each opening
  // creates a new screen.
  const auto builder = [](auto make) {
    return [make](const RouteTarget&, Route&) -> QWidget* { return make(); };
  };
  AppRoutes::setScreenBuilder(QStringLiteral("SetupAiScreen"), builder([] { return new SetupAiScreen; }));
  AppRoutes::setScreenBuilder(QStringLiteral("BeAiProviderScreen"), builder([] { return new BeAiProviderScreen; }));
  AppRoutes::setScreenBuilder(QStringLiteral("AiPlatformConnectionScreen"),
                              builder([] { return new AiPlatformConnectionScreen; }));
  // No tile leads straight to this screen; it is registered so that it can be opened by name from
  // elsewhere.
  AppRoutes::setScreenBuilder(QStringLiteral("HfModelSearchScreen"), builder([] { return new HfModelSearchScreen; }));
  // This screen registers itself, as the priority and diagnostics screens do further down.
  UseAiProviderScreen::registerRoutes();
  AppRoutes::setScreenBuilder(QStringLiteral("AiFallbackOrderScreen"),
                              builder([] { return new AiFallbackOrderScreen; }));
  AppRoutes::setScreenBuilder(QStringLiteral("ModelPriorityScreen"), builder([] { return new ModelPriorityScreen; }));
  AppRoutes::setScreenBuilder(QStringLiteral("AiNodesPresenceScreen"),
                              builder([] { return new AiNodesPresenceScreen; }));
  AiPriorityScreen::registerRoutes();
  AiDiagnosticsScreen::registerRoutes();

  using Title = tx::Key<>;
  const std::pair<const char*, Title> titles[] = {
      {"OnDeviceModelPicker", tx::settingsAiProviderOnDeviceModelsTitle},
  };
  // The title is copied into the lambda because the callback is kept after this function returns,
  // when the local array is gone. It is translated on each call, so it follows the language.
  for (const auto& [screen, title] : titles)
    PlaceholderScreen::setScreenTitle(QString::fromLatin1(screen),
                                      [title = title](const AppLocalizations& t) { return t.text(title); });
  voice_settings_routes::registerScreens();
}
