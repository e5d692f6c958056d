/*
 * Shows one strip's page: a spinner, an error text or a list of cards, whichever the controller's
 * state calls for. The controller emits changed(), and render() reads the state afresh and
 * compares a short key with that of the widget on show. A new key replaces the widget; an equal
 * key only updates the switches, so a toggle does not rebuild the list or lose its scroll
 * position. Taps go the other way, from a switch to toggle(), and come back through changed().
 */
#include "features/extension/presentation/screens/extension_detail_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/extension/presentation/controller/extension_detail_controller.h"
#include "l10n/keys/core.h"
#include "l10n/keys/ext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* stripLabel(const QString& text, int pixelSize, int weight, QColor color) {
  auto* l = new QLabel(text);
  // Names come from the strip or the records, so markup in them is shown as typed: "<b>Lamp</b>"
  // keeps its tags.
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPixelSize(pixelSize);
  f.setWeight(QFont::Weight(weight));
  l->setFont(f);
  QPalette p = l->palette();
  // The colour is fixed in the label here, so a theme change needs new labels.
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

}  // namespace

void ExtensionDetailScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("ExtensionDetailScreen"), [](const RouteTarget&, Route& route) -> QWidget* {
    return new ExtensionDetailScreen(route.arguments());
  });
}

ExtensionDetailScreen::ExtensionDetailScreen(const QVariant& arguments, QWidget* parent)
    : QWidget(parent), m_controller(new ExtensionDetailController(arguments, this)) {
  setObjectName(QStringLiteral("extension-detail-screen"));
  m_body = new QWidget;
  m_column = new QVBoxLayout(m_body);
  m_column->setContentsMargins(16, 16, 16, 16);
  DashboardScaffoldOptions options;
  options.titleText = tx::coreExtension;
  options.currentRoute = QStringLiteral("/dashboard/extension");
  options.body = m_body;
  m_scaffold = new DashboardScaffold(std::move(options), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_scaffold);
  connect(m_controller, &ExtensionDetailController::changed, this, [this] { render(); });
  // Colours and texts are set when the widgets are built. A key is never empty, so clearing the
  // stored one forces render() to build them again.
  HalvixContext::onThemeChanged(this, [this] {
    m_shownKey.clear();
    render();
  });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] {
    m_shownKey.clear();
    render();
  });
  // Needs m_scaffold and m_column, so it comes after both are set. loading() starts out true, so
  // this first call shows the spinner.
  render();
  // After the first frame, as the page's start-up.
  QPointer<ExtensionDetailController> c(m_controller);
  // The timer fires only once control is back in the event loop, and not at all if the controller,
  // its context object, has been destroyed by then.
  QTimer::singleShot(0, m_controller, [c] {
    if (c) fireAndForget(c->init(), QStringLiteral("extension.init"));
  });
}

void ExtensionDetailScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // Set before the early return below: init() emits changed() with a newly found name while the
  // key is still "loading", and the title has to follow.
  m_scaffold->setTitle(m_controller->displayName().isEmpty() ? t.text(tx::coreExtension) : m_controller->displayName());
  // Names what is on show: "loading", "error:1" for notLocal, "list:4" for four sockets. A single
  // load() passes through "loading", so the list after it is built anew even when the count is the
  // same.
  QString key;
  if (m_controller->loading())
    key = QStringLiteral("loading");
  else if (m_controller->error())
    key = QStringLiteral("error:%1").arg(int(*m_controller->error()));
  else
    key = QStringLiteral("list:%1").arg(m_controller->sockets().size());
  if (key == m_shownKey && m_shown) {
    // Only the switches change: set them in place.
    const QList<StripSocket>& sockets = m_controller->sockets();
    // After a failed toggle the model holds the old value again, and this moves the switch back;
    // switches that already agree are not touched.
    for (const StripSocket& s : sockets)
      if (auto* sw = m_shown->findChild<HalvixSwitch*>(QStringLiteral("strip-socket-") + s.socketId))
        if (sw->value() != s.status) sw->setValue(s.status);
    return;
  }
  m_shownKey = key;
  if (m_shown) {
    m_shown->hide();
    // Leaving the parent takes the old widget out of m_column at once, while deleteLater() puts
    // off its destruction until the event loop, in case one of its children is still handling an
    // event.
    m_shown->setParent(nullptr);
    m_shown->deleteLater();
  }
  if (m_controller->loading()) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    col->addWidget(new HalvixSpinner(28), 0, Qt::AlignCenter);
    col->addStretch(1);
    m_shown = box;
  } else if (m_controller->error()) {
    // The controller's error is an enum, so the wording is picked here in the current language.
    const ExtensionDetailController::Failure failure = *m_controller->error();
    QLabel* text = stripLabel(failure == ExtensionDetailController::Failure::noAddress  ? t.text(tx::extStripNoAddress)
                              : failure == ExtensionDetailController::Failure::notLocal ? t.text(tx::extStripNotLocal)
                                                                                        : t.text(tx::extStripUnreachable),
                              14, 400, c.alert);
    text->setObjectName(QStringLiteral("strip-error"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    m_shown = text;
  } else {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    const QList<StripSocket>& sockets = m_controller->sockets();
    for (int i = 0; i < sockets.size(); ++i) {
      const StripSocket& s = sockets[i];
      auto* tile = new QWidget;
      auto* row = new QHBoxLayout(tile);
      row->setContentsMargins(0, 0, 0, 0);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      QLabel* title = stripLabel(s.title(), 15, 600, c.text);
      title->setObjectName(QStringLiteral("strip-socket-title-") + s.socketId);
      texts->addWidget(title);
      texts->addWidget(stripLabel(HalvixTexts::digits(t.text(tx::corePinLabel, int(s.pin))), 12, 400, c.textMuted));
      row->addLayout(texts, 1);
      // The callback holds a guarded pointer, so a switch that outlives the controller does
      // nothing.
      QPointer<ExtensionDetailController> controller(m_controller);
      // Passes the position in the list this tile was built from; toggle() ignores one that is out
      // of range.
      auto* sw = new HalvixSwitch(s.status, [controller, i](bool on) {
        if (controller) fireAndForget(controller->toggle(i, on), QStringLiteral("extension.toggle"));
      });
      // The in-place update above finds the switch by this name, so both have to use the same
      // prefix and socket id.
      sw->setObjectName(QStringLiteral("strip-socket-") + s.socketId);
      sw->setAccessibleName(s.title());
      row->addWidget(sw, 0, Qt::AlignVCenter);
      auto* card = new HvSurface(tile);
      card->setPadding(QMargins(16, 12, 16, 12));
      col->addWidget(card);
    }
    // Takes up the spare height, so a short list stays at the top.
    col->addStretch(1);
    scroll->setWidget(list);
    m_shown = scroll;
  }
  m_column->addWidget(m_shown, 1);
}
