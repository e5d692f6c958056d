/*
 * Shows a themed page with a turning arc and one line of text until a controller names the route
 * that takes its place. The constructor creates the label before it subscribes to language and
 * theme changes, because applyTexts and restyle both write to it. The controller comes last and
 * starts through the event queue; its answer returns through routeTo, which hands the route to the
 * navigator without waiting for a result.
 */
#include "core/shared/navigation/splash_screen.h"

#include "core/config/app_config.h"
#include "core/design_system/halvix_context.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/splash_controller.h"

#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// The loading indicator: an arc turning in the design's primary colour.
class SplashSpinner final : public QWidget {
public:
  explicit SplashSpinner(int size, QWidget* parent) : QWidget(parent), m_size(size) {
    setObjectName(QStringLiteral("splash-spinner"));
    setFixedSize(size, size);
    m_timer = Clock::instance().startTimer(Millis(16), true, this, [this] {
      // A step of 6 degrees every 16 ms makes a full turn in 60 ticks, just under a second; the
      // modulo takes 354 back to 0.
      m_angle = (m_angle + 6) % 360;
      update();
    });
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const auto colors = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max<qreal>(2.0, m_size / 10.0);
    // A pen is centred on its path, so half its width comes off each side to keep the ring inside
    // the widget: at size 32 the stroke is 3.2 and the inset 1.6.
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPen track(colors.track, stroke);
    p.setPen(track);
    p.drawEllipse(box);
    QPen arc(colors.primary, stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    // drawArc counts in sixteenths of a degree, counter-clockwise, so the negated angle turns the
    // arc clockwise; it spans 100 degrees.
    p.drawArc(box, -m_angle * 16, 100 * 16);
  }

private:
  int m_size;
  int m_angle = 0;
  ClockTimer m_timer;
};

namespace {
// Takes the task by value, so this coroutine's frame owns it until the route's result has come and
// been dropped.
QCoro::Task<> splashDiscardResult(QCoro::Task<QVariant> task) { co_await std::move(task); }
}  // namespace

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("splash"));
  auto* layout = new QVBoxLayout(this);
  layout->setAlignment(Qt::AlignCenter);
  layout->setSpacing(16);
  m_spinner = new SplashSpinner(spinnerSize, this);
  m_text = new QLabel(this);
  m_text->setObjectName(QStringLiteral("splash-text"));
  m_text->setTextFormat(Qt::PlainText);
  m_text->setAlignment(Qt::AlignCenter);
  layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
  layout->addWidget(m_text, 0, Qt::AlignHCenter);

  applyTexts();
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { applyTexts(); });
  HalvixContext::onThemeChanged(this, [this] { restyle(); });

  m_controller = new SplashController([this](const QString& route) { routeTo(route); },
                                      [this] { return Route::of(this) != nullptr; }, this);
  // Starts once the page sits in its route; the check may route at once.
  QMetaObject::invokeMethod(m_controller, &SplashController::start, Qt::QueuedConnection);
}

void SplashScreen::applyTexts() {
  QString name = AppConfig::current().displayName;
  if (name.isEmpty()) name = QStringLiteral("Halvix");
  m_text->setText(AppLocalizations::of(this).appSplashStarting(name));
}

void SplashScreen::restyle() {
  const auto colors = hv(this);
  // Starting from the label's own palette leaves its other colour roles as they are.
  QPalette p = m_text->palette();
  p.setColor(QPalette::WindowText, colors.textMuted);
  m_text->setPalette(p);
  m_text->setFont(HalvixContext::textTheme().bodyMedium.font());
  update();
}

void SplashScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), hv(this).bg);
}

void SplashScreen::routeTo(const QString& route) {
  auto* nav = Navigator::of(this);
  // With no navigator around the page there is nothing to replace, and the route is dropped.
  if (!nav) return;
  fireAndForget(splashDiscardResult(nav->pushReplacement(route)), QStringLiteral("splash.route"));
}
