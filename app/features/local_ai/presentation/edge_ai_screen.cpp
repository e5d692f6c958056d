/*
 * Switches between two stacked faces, a prompt and the local AI home page, according to
 * OnDeviceAiGate. The constructor builds the prompt and subscribes to the gate, and from then on
 * follow() picks the face whenever the gate reports a change. The prompt's button runs enable(),
 * which stores the switch, starts the preparation and calls follow() itself. The flag that limits
 * the preparation to one start lives in LocalAiProcessState, so it outlasts any single screen.
 */
#include "features/local_ai/presentation/edge_ai_screen.h"

#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "features/local_ai/services/local_ai_process_state.h"
#include "features/local_ai/presentation/local_ai_home_page.h"
#include "features/local_ai/services/local_ai_bootstrap.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace localai {
namespace {

// Returns a reference into the process-wide state, so bootOnce() sets the shared flag by assigning
// through it.
bool& edgeAiBooted() {
  return LocalAiProcessState::instance().edgeAiBooted;
}

const QColor kAccent(0x0E, 0x4A, 0xC0);

// A given glyph takes precedence and the asset path is then ignored, which is why the memory
// bullet passes an empty path. The returned row has no parent; the layout it is added to gives it
// one.
QWidget* bulletLine(const QString& asset, std::optional<HalvixGlyph> glyph, const QString& text, qreal dpr) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  auto* icon = new QLabel;
  icon->setPixmap(glyph ? HalvixGlyphs::pixmap(*glyph, 18, kAccent, dpr) : HalvixGlyphs::svg(asset, 18, kAccent, dpr));
  icon->setAlignment(Qt::AlignTop);
  line->addWidget(icon, 0, Qt::AlignTop);
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  line->addWidget(label, 1);
  return row;
}

}  // namespace

EdgeAiScreen::EdgeAiScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("edge-ai-screen"));
  m_faces = new QStackedLayout(this);
  m_faces->setContentsMargins(0, 0, 0, 0);
  m_prompt = buildPrompt();
  m_faces->addWidget(m_prompt);
  // Passing `this` as the context object ends the connection when the screen is destroyed, so the
  // lambda never runs on a dead screen.
  connect(&OnDeviceAiGate::notifier(), &ChangeNotifier::changed, this, [this] { follow(); });
  // Start-up loads the switch; a screen opened before that reads it itself.
  fireAndForget([]() -> QCoro::Task<> { (void)co_await OnDeviceAiGate::ensureLoaded(); }(),
                QStringLiteral("localAi.gateLoad"));
  // Shows a face at once from the gate's present value, without waiting for the load started
  // above. It needs m_prompt to be in the stack already.
  follow();
}

EdgeAiScreen::~EdgeAiScreen() = default;

void EdgeAiScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget&, Route&) -> QWidget* { return new EdgeAiScreen; });
}

bool EdgeAiScreen::hasBooted() { return edgeAiBooted(); }

void EdgeAiScreen::bootOnce() {
  bool& booted = edgeAiBooted();
  if (booted) return;
  // Set before the work starts, so a second call made while the preparation is still running
  // returns early. Nothing here resets it after a failure.
  booted = true;
  // Not awaited: a failure here is not shown; the model operations that need
  // the preparation start it again and report their own failures.
  fireAndForget(ensureLocalAiInitialized(), QStringLiteral("localAi.edgeBoot"));
}

void EdgeAiScreen::follow() {
  if (OnDeviceAiGate::isOn()) {
    bootOnce();
    // The home page is created the first time the gate is seen on, then kept. Turning the gate off
    // just brings the prompt forward, so the same home page returns when it is turned on again.
    if (!m_home) {
      m_home = new LocalAiHomePage;
      m_faces->addWidget(m_home);
    }
    m_faces->setCurrentWidget(m_home);
  } else {
    m_faces->setCurrentWidget(m_prompt);
  }
}

// The coroutine gets the screen as a parameter, not a capture: parameters are copied into the
// coroutine's frame, while captures would die with the temporary lambda at the first suspension.
void EdgeAiScreen::enable() {
  fireAndForget(
      [](QPointer<EdgeAiScreen> screen) -> QCoro::Task<> {
        // A choice the store refuses leaves the prompt on screen.
        co_await OnDeviceAiGate::setEnabled(true);
        // Static, so the preparation starts even if the screen was closed during the wait. The
        // QPointer is null in that case and the face change is skipped.
        bootOnce();
        if (screen) screen->follow();
      }(QPointer<EdgeAiScreen>(this)),
      QStringLiteral("localAi.enable"));
}

QWidget* EdgeAiScreen::buildPrompt() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("edge-ai-prompt"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new HalvixAppBar(t.text(tx::aiEdgeTitle)));
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* holder = new QWidget;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(16, 24, 16, 24);

  auto* content = new QWidget;
  auto* card = new QVBoxLayout(content);
  card->setContentsMargins(0, 0, 0, 0);
  card->setSpacing(14);
  auto* heading = new QHBoxLayout;
  auto* tile = new QLabel;
  tile->setFixedSize(44, 44);
  tile->setAlignment(Qt::AlignCenter);
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(kAccent.name()));
  tile->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/robot.svg"), 26, Qt::white, devicePixelRatioF()));
  heading->addWidget(tile);
  auto* title = new QLabel(t.text(tx::aiEdgeRunOnDevice));
  title->setObjectName(QStringLiteral("edge-ai-heading"));
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
  heading->addWidget(title, 1);
  card->addLayout(heading);
  auto* intro = new QLabel(t.text(tx::aiEdgeIntro));
  intro->setTextFormat(Qt::PlainText);
  intro->setWordWrap(true);
  card->addWidget(intro);
  const qreal dpr = devicePixelRatioF();
  card->addWidget(bulletLine(QStringLiteral("assets/icons/download.svg"), std::nullopt, t.text(tx::aiEdgeBulletDownload), dpr));
  card->addWidget(bulletLine(QString(), HalvixGlyph::memory, t.text(tx::aiEdgeBulletResources), dpr));
  card->addWidget(bulletLine(QStringLiteral("assets/icons/cloud-off.svg"), std::nullopt, t.text(tx::aiEdgeBulletOffline), dpr));
  auto* enableButton = new HalvixButton(t.text(tx::settingsAiProviderEnableOnDeviceAi), [this] { enable(); });
  enableButton->setObjectName(QStringLiteral("edge-ai-enable"));
  enableButton->setFullWidth(true);
  card->addWidget(enableButton);
  auto* hint = new QLabel(t.text(tx::aiEdgeTurnOffHint));
  hint->setTextFormat(Qt::PlainText);
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignCenter);
  hint->setStyleSheet(QStringLiteral("font-size: 12px; color: #607D8B;"));
  card->addWidget(hint);

  auto* surface = new HvSurface(content);
  surface->setObjectName(QStringLiteral("edge-ai-card"));
  surface->setMaximumWidth(460);
  centre->addStretch(1);
  // The stretch of 100 against 1 and 1 gives the card nearly the whole width until it reaches its
  // maximum of 460. Beyond that the two side stretches share the rest and centre it: 968 available
  // leaves about 254 on each side.
  centre->addWidget(surface, 100, Qt::AlignTop);
  centre->addStretch(1);
  scroll->setWidget(holder);
  column->addWidget(scroll, 1);
  return page;
}

}  // namespace localai
