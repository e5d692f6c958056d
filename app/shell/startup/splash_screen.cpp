/*
 * Shows the loading text and lends its controller two callbacks: one that replaces this page by a
 * route and one that tells whether the page still sits in a route. The controller is a child of
 * the widget, so the captured pointers do not outlive it. Language changes rewrite the text in
 * place, and theme changes only repaint.
 */
#include "shell/startup/splash_screen.h"

#include "core/config/app_config.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "l10n/keys/app.h"
#include "shell/startup/splash_controller.h"

#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// Awaits the pushed route's result and drops it, giving fireAndForget a task without a value.
QCoro::Task<> splashDiscardResult(QCoro::Task<QVariant> task) { co_await std::move(task); }
}  // namespace

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("splash"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_loading = new HalvixLoadingState(startingText(), this);
  m_loading->setObjectName(QStringLiteral("splash-loading"));
  layout->addWidget(m_loading);

  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { applyTexts(); });
  HalvixContext::onThemeChanged(this, [this] { update(); });

  m_controller = new SplashController([this](const QString& route) { routeTo(route); },
                                      [this] { return Route::of(this) != nullptr; }, this);
  // Starts once the page sits in its route; the check may route at once.
  QMetaObject::invokeMethod(m_controller, &SplashController::start, Qt::QueuedConnection);
}

QString SplashScreen::startingText() const {
  QString name = AppConfig::current().displayName;
  if (name.isEmpty()) name = QStringLiteral("Halvix");
  return AppLocalizations::of(this).text(tx::appSplashStarting, name);
}

void SplashScreen::applyTexts() {
  // The label is found by its object name; if that name changes in the loading widget, the text
  // silently keeps its old language.
  if (auto* text = m_loading->findChild<QLabel*>(QStringLiteral("halvix-loading-message"))) text->setText(startingText());
}

void SplashScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
}

void SplashScreen::routeTo(const QString& route) {
  auto* nav = Navigator::of(this);
  // Outside a navigator the request is dropped.
  if (!nav) return;
  fireAndForget(splashDiscardResult(nav->pushReplacement(route)), QStringLiteral("splash.route"));
}
