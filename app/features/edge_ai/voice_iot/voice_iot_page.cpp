/*
 * Draws the voice control page and keeps it in step with its controller. The constructor builds
 * the widgets, connects the signals, then opens the controller; from there a changed() signal ends
 * in render(), which copies the controller's state into the labels and the button. A click goes
 * the other way, to toggleListen(). A language change rebuilds the widgets through buildFrame(), a
 * theme change only renders again; neither loses text, since the state lives in the controller.
 */
#include "features/edge_ai/voice_iot/voice_iot_page.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_tokens.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "l10n/keys/ai.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

// The round button with its glow: a microphone, a stop square while
// listening, an hourglass while working.
class VoiceMicButton final : public QAbstractButton {
public:
  enum class Look { idle, listening, working };
  explicit VoiceMicButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setFixedSize(180, 180);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
  void setLook(Look look, const QColor& color, const QColor& glyph) {
    m_look = look;
    m_color = color;
    m_glyph = glyph;
    update();
  }
  Look look() const { return m_look; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = rect().center();
    // With the fixed 180 px size the glow has a radius of 90 px and keeps its full tint up to 54
    // px (0.6). The disc drawn over it has a radius of 61.2 px, so only the part fading to nothing
    // at the edge is seen.
    QRadialGradient glow(c, width() / 2.0);
    QColor soft = m_color;
    soft.setAlphaF(0.35);
    glow.setColorAt(0.6, soft);
    soft.setAlphaF(0.0);
    glow.setColorAt(1.0, soft);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(rect());
    const qreal r = width() * 0.34;
    p.setBrush(m_color);
    p.drawEllipse(c, r, r);
    p.setBrush(m_glyph);
    p.setPen(QPen(m_glyph, 5, Qt::SolidLine, Qt::RoundCap));
    // Unit of the glyphs: 61.2 / 3.2 gives about 19 px, so they keep their proportion to the disc.
    const qreal u = r / 3.2;
    switch (m_look) {
      case Look::listening:
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(c.x() - u, c.y() - u, 2 * u, 2 * u), 4, 4);
        break;
      case Look::working: {
        // Top edge, diagonal, bottom edge, and closeSubpath() adds the second diagonal; the two
        // cross at the centre and make the hourglass.
        QPainterPath glass;
        glass.moveTo(c.x() - u, c.y() - 1.3 * u);
        glass.lineTo(c.x() + u, c.y() - 1.3 * u);
        glass.lineTo(c.x() - u, c.y() + 1.3 * u);
        glass.lineTo(c.x() + u, c.y() + 1.3 * u);
        glass.closeSubpath();
        p.setBrush(Qt::NoBrush);
        p.drawPath(glass);
        break;
      }
      case Look::idle: {
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(c.x() - 0.55 * u, c.y() - 1.4 * u, 1.1 * u, 1.9 * u), 0.55 * u, 0.55 * u);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_glyph, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // start 180 and span 180 give the lower half. Its lowest point is c.y + u, where the stem
        // below begins.
        p.drawArc(QRectF(c.x() - u, c.y() - 0.9 * u, 2 * u, 1.9 * u), 180 * 16, 180 * 16);
        p.drawLine(QPointF(c.x(), c.y() + u), QPointF(c.x(), c.y() + 1.5 * u));
        break;
      }
    }
  }

private:
  Look m_look = Look::idle;
  QColor m_color;
  QColor m_glyph;
};

VoiceIotPage::VoiceIotPage(VoiceIotParts parts, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("voice-iot-page"));
  // Needed before buildFrame(), whose closing render() reads the controller.
  m_controller = new VoiceIotController(std::move(parts), this);
  // buildFrame() adds the scaffold to this layout, so it has to exist first.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  buildFrame();
  connect(m_controller, &VoiceIotController::changed, this, [this] { render(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { buildFrame(); });
  HalvixContext::onThemeChanged(this, [this] { render(); });
  m_controller->open();
  render();
}

// This body runs before Qt deletes the children, so the controller is closed while the page's
// widgets still exist; its own destructor then finds it closed and does nothing more.
VoiceIotPage::~VoiceIotPage() { m_controller->close(); }

void VoiceIotPage::registerRoute() {
  // The page has no parent here; whoever runs the builder has to take ownership.
  AppRoutes::setScreenBuilder(QStringLiteral("VoiceIotPage"), [](const RouteTarget&, Route&) -> QWidget* { return new VoiceIotPage; });
}

void VoiceIotPage::buildFrame() {
  const AppLocalizations& t = AppLocalizations::of(this);
  // Null on the first call, which delete ignores. On a later call the old frame goes, and every
  // widget pointer is set anew before render() uses it.
  delete m_scaffold;
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("voice-iot-body"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  m_heard = new QLabel(body);
  m_heard->setObjectName(QStringLiteral("voice-iot-heard"));
  m_heard->setTextFormat(Qt::PlainText);
  m_heard->setWordWrap(true);
  m_heard->setAlignment(Qt::AlignCenter);
  column->addWidget(m_heard);
  column->addStretch(1);

  m_mic = new VoiceMicButton(body);
  m_mic->setObjectName(QStringLiteral("voice-iot-mic"));
  m_mic->setAccessibleName(t.text(tx::aiVoiceTapToSpeak));
  connect(m_mic, &QAbstractButton::clicked, this, [this] {
    // While working the button does nothing.
    if (m_controller->working()) return;
    fireAndForget(m_controller->toggleListen(), QStringLiteral("voice_iot.toggle"));
  });
  column->addWidget(m_mic, 0, Qt::AlignHCenter);

  m_status = new QLabel(body);
  m_status->setObjectName(QStringLiteral("voice-iot-status"));
  m_status->setAlignment(Qt::AlignCenter);
  column->addWidget(m_status);
  column->addStretch(1);

  m_answerBox = new QWidget(body);
  m_answerBox->setObjectName(QStringLiteral("voice-iot-answer-box"));
  m_answerBox->setAttribute(Qt::WA_StyledBackground);
  auto* box = new QVBoxLayout(m_answerBox);
  box->setContentsMargins(16, 16, 16, 16);
  m_answer = new QLabel(m_answerBox);
  m_answer->setObjectName(QStringLiteral("voice-iot-answer"));
  // Device names and the interpreter's answers are shown as they are.
  m_answer->setTextFormat(Qt::PlainText);
  m_answer->setWordWrap(true);
  box->addWidget(m_answer);
  column->addWidget(m_answerBox);

  DashboardScaffoldOptions options;
  options.titleText = tx::aiVoiceControl;
  options.currentRoute = QStringLiteral("/dashboard/voice-control");
  options.body = body;
  m_scaffold = new DashboardScaffold(options, this);
  this->layout()->addWidget(m_scaffold);
  render();
}

void VoiceIotPage::render() {
  if (!m_heard) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const HalvixTextTheme& type = HalvixContext::textTheme();

  QFont heardFont = type.headlineSmall.font();
  heardFont.setWeight(QFont::DemiBold);
  m_heard->setFont(heardFont);
  const QString heard = m_controller->heard().isEmpty() ? QStringLiteral("…") : m_controller->heard();
  // At most three lines, with an ellipsis at the end.
  const QFontMetrics fm(heardFont);
  const int width = std::max(120, m_heard->width() > 0 ? m_heard->width() : 600);
  // elidedText() measures a single line, so three label widths are allowed, less six average
  // characters for space lost where lines wrap. At 600 px and 10 px per character that is 1800 -
  // 60 = 1740 px.
  m_heard->setText(fm.elidedText(heard, Qt::ElideRight, width * 3 - fm.averageCharWidth() * 6));
  m_heard->setMaximumHeight(fm.lineSpacing() * 3 + 4);
  m_heard->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));

  const bool listening = m_controller->listening();
  const bool working = m_controller->working();
  // onFinal() clears listening before handle() sets working, so a recognised sentence takes the
  // button from the stop square to the hourglass.
  const auto look = working ? VoiceMicButton::Look::working
                            : listening ? VoiceMicButton::Look::listening : VoiceMicButton::Look::idle;
  m_mic->setLook(look, listening ? c.alert : c.primary, c.onPrimary);

  m_status->setFont(type.titleMedium.font());
  m_status->setText(listening ? t.text(tx::aiVoiceListening) : working ? t.text(tx::aiVoiceWorking) : t.text(tx::aiVoiceTapToSpeak));
  m_status->setStyleSheet(QStringLiteral("color: %1;").arg(c.textMuted.name()));

  m_answer->setFont(type.bodyLarge.font());
  // The hint in the language of the moment until there is an answer.
  m_answer->setText(m_controller->answer().isEmpty() ? t.text(tx::aiVoiceIotHint) : m_controller->answer());
  m_answer->setStyleSheet(QStringLiteral("color: %1;").arg(c.text.name()));
  // The selector by object name keeps background and border off the answer label inside; it must
  // match the name set in buildFrame().
  m_answerBox->setStyleSheet(QStringLiteral("#voice-iot-answer-box { background: %1; border: 1px solid %2; border-radius: 16px; }")
                                 .arg(c.surfaceAlt.name(), c.border.name()));
}
