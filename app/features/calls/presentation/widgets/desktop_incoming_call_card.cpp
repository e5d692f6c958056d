/*
 * Draws the ringing call's card and lays out its brand line, caller row and buttons. setCall()
 * stores the callbacks and the kind of call, hands the caller to the avatar and ends in restyle(),
 * which redoes the colours, icons and translated texts and then arranges the buttons by the width
 * of their labels. Theme, language and layout direction changes run restyle() again. The pulse
 * repaints just the ring's band, while the entrance drives a temporary opacity effect and signals
 * each step so that the card's owner can move it. The avatar loads its picture asynchronously and
 * falls back to a monogram.
 */
#include "features/calls/presentation/widgets/desktop_incoming_call_card.h"

#include "core/observability/app_errors.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/services/network_image.h"
#include "features/calls/presentation/widgets/call_layer_widgets.h"
#include "features/calls/presentation/widgets/call_pulse.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/call.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {
const QString cardCallIcon = QStringLiteral("assets/icons/call.svg");
const QString cardCameraIcon = QStringLiteral("assets/icons/camera.svg");
const QString cardCallEndIcon = QStringLiteral("assets/icons/call-end.svg");
const QString cardAiIcon = QStringLiteral("assets/icons/ai.svg");
constexpr int cardRingSize = 60;

// The ring that pulses around the caller's picture. A pulse step repaints
// its band alone, leaving the picture inside; on a panel of one opaque
// colour it paints that colour itself, so nothing beneath the card repaints
// with it. The circle is drawn once and laid down at the pulse's opacity,
// one rectangle of the band at a time: a plain copy for each, where drawing
// the circle into the band's region at every step would send its spans
// through the raster engine's helper threads.
class CardRing final : public QWidget {
public:
  // The opacity is a function read at paint time, so the ring holds no copy of the pulse's value
  // that could go stale.
  CardRing(std::function<qreal()> opacity, QWidget* parent) : QWidget(parent), m_opacity(std::move(opacity)) {
    setObjectName(QStringLiteral("incoming-call-ring"));
    setFixedSize(cardRingSize, cardRingSize);
  }
  void setColors(const QColor& panel, const QColor& ring) {
    m_panel = panel;
    m_ring = ring;
    m_ring.setAlpha(255);  // the pulse gives the opacity
    // The cached circle has the old colour baked in; dropping it makes circle() draw it again at
    // the next paint.
    m_circle = QPixmap();
    // An opaque widget promises Qt to fill every pixel it is asked to paint. With a panel that is
    // even slightly transparent that promise would fail, so what lies beneath is painted first in
    // that case.
    setAttribute(Qt::WA_OpaquePaintEvent, panel.alpha() == 255);
    update();
  }
  // The picture's rectangle is in the ring's own coordinates, which holds because the avatar is
  // the ring's child.
  void pulse(const QRect& picture) { update(QRegion(rect()).subtracted(QRegion(picture))); }

protected:
  void paintEvent(QPaintEvent* event) override {
    const QPixmap& ring = circle();
    const qreal opacity = m_opacity();
    QPainter p(this);
    for (const QRect& part : event->region()) {
      p.setClipRect(part);
      // Under the opaque attribute Qt clears nothing beforehand, so without this fill the
      // translucent circles of successive pulse steps would pile up.
      if (testAttribute(Qt::WA_OpaquePaintEvent)) p.fillRect(part, m_panel);
      p.setOpacity(opacity);
      p.drawPixmap(0, 0, ring);
      // Back to full opacity before the next rectangle, whose panel colour must be laid down
      // solid.
      p.setOpacity(1);
    }
  }

private:
  // Returns the cached circle, redrawing it when setColors() has dropped it or the widget has come
  // to a screen with another pixel ratio.
  const QPixmap& circle() {
    const qreal dpr = devicePixelRatioF();
    if (!m_circle.isNull() && m_circle.devicePixelRatio() == dpr) return m_circle;
    m_circle = QPixmap(size() * dpr);
    m_circle.setDevicePixelRatio(dpr);
    m_circle.fill(Qt::transparent);
    QPainter p(&m_circle);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_ring, 2));
    p.setBrush(Qt::NoBrush);
    // The 2 px pen is centred on the path, so half of it falls outside. Inset by 1, the ellipse is
    // 58 px across and its stroke ends exactly at the widget's 60 px edge instead of being cut.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    return m_circle;
  }

  std::function<qreal()> m_opacity;
  QColor m_panel;
  QColor m_ring;
  QPixmap m_circle;  // the ring at full opacity, for this pixel ratio
};
}  // namespace

// ---- the avatar

BrandedCallAvatar::BrandedCallAvatar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("incoming-call-avatar"));
  setFixedSize(2 * radius, 2 * radius);
  m_monogram = monogramFor({});
}

QString BrandedCallAvatar::monogramFor(const QString& label) {
  const QString trimmed = label.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("?");
  // One letter, even when it is a pair of surrogates.
  const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
  return trimmed.left(length).toUpper();
}

// Text that fails strict parsing, another scheme or an https address without a host all count as
// no picture. The scheme is compared in lower case because QUrl normalises it.
bool BrandedCallAvatar::isUsablePictureUrl(const std::optional<QString>& url) {
  if (!url) return false;
  const QUrl parsed(url->trimmed(), QUrl::StrictMode);
  return parsed.isValid() && parsed.scheme() == u"https" && !parsed.host().isEmpty();
}

// Can be called again for the same caller: an unchanged address keeps the picture or the load in
// progress and just the monogram is renewed. An unusable address becomes the empty string, which
// drops any picture and starts no load.
void BrandedCallAvatar::setCaller(const QString& label, const std::optional<QString>& pictureUrl) {
  m_monogram = monogramFor(label);
  const QString url = isUsablePictureUrl(pictureUrl) ? pictureUrl->trimmed() : QString();
  if (url != m_url) {
    m_url = url;
    m_picture = QImage();
    m_loading = !url.isEmpty();
    // Counted up even when there is nothing to load, so that a load still under way for the former
    // address finds itself outdated.
    const quint64 load = ++m_load;
    if (m_loading) {
      const QPointer<BrandedCallAvatar> self(this);
      // The coroutine takes its values as parameters, which are copied into its frame. Lambda
      // captures would be destroyed with the temporary lambda while the coroutine is still
      // suspended.
      fireAndForget(
          [](QPointer<BrandedCallAvatar> self, QString url, quint64 load) -> QCoro::Task<> {
            QImage image;
            try {
              image = co_await NetworkImage::load(url);
            } catch (...) {
              AppErrors::reportCaught(QStringLiteral("desktop_incoming_call_card.set_caller"));
              // The monogram stays.
            }
            // The avatar may have been destroyed, or given another caller, during the wait.
            // Without the second test a slow first picture could replace a newer one.
            if (!self || self->m_load != load) co_return;
            self->m_loading = false;
            // After a failed load the image is null, so paintEvent() goes on drawing the monogram,
            // now without the progress ring.
            self->m_picture = image;
            self->update();
          }(self, url, load),
          QStringLiteral("call.overlay.avatar"));
    }
  }
  update();
}

void BrandedCallAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const HalvixColors c = hv(this);
  const QRectF box(0, 0, 2 * radius, 2 * radius);
  QPainterPath circle;
  circle.addEllipse(box);
  if (!m_picture.isNull()) {
    p.setClipPath(circle);
    // Scales the picture until it covers the square, then takes the middle. At pixel ratio 1 the
    // box is 48 × 48, so a 200 × 100 picture becomes 96 × 48 and the source starts at (96 − 48) /
    // 2 = 24, losing 24 px on each side.
    const QImage covered =
        m_picture.scaled(box.size().toSize() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRectF source((covered.width() - box.width() * devicePixelRatioF()) / 2,
                        (covered.height() - box.height() * devicePixelRatioF()) / 2, box.width() * devicePixelRatioF(),
                        box.height() * devicePixelRatioF());
    p.drawImage(box, covered, source);
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(c.primary);
  p.drawPath(circle);
  QFont f = font();
  // With radius 24 this is 17.28, rounded to 17 px.
  f.setPixelSize(qRound(0.72 * radius));
  f.setBold(true);
  p.setFont(f);
  p.setPen(c.onPrimary);
  p.drawText(box, Qt::AlignCenter, m_monogram);
  if (m_loading) {
    QColor ring = c.onPrimary;
    ring.setAlphaF(0.6);
    HalvixSpinnerPaint::paint(p, box.adjusted(1, 1, -1, -1), ring, 2, Clock::instance().monotonicMs());
  }
}

// ---- the card

DesktopIncomingCallCard::DesktopIncomingCallCard(CallPulse* pulse, QWidget* parent) : QWidget(parent), m_pulse(pulse) {
  setObjectName(QStringLiteral("incoming-call-card"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(cardWidth + 2 * shadowMargin);

  m_entrance = new CallEntrance(Millis(entranceMs), this);
  // The opacity effect is made at the first step below 1 and removed at the end. m_fade is a
  // guarded pointer, so it turns null with the effect's deletion and a later enter() makes a fresh
  // one.
  connect(m_entrance, &CallEntrance::changed, this, [this] {
    const qreal t = m_entrance->value();
    if (t < 1) {
      if (!m_fade) {
        m_fade = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_fade);
      }
      m_fade->setOpacity(t);
    } else if (m_fade) {
      setGraphicsEffect(nullptr);  // deletes it
    }
    // Sent after the opacity is set, so whoever moves the card on this signal finds entrance() and
    // the fade at the same step.
    Q_EMIT entranceStep();
  });

  auto* column = new QVBoxLayout(this);
  // The shadow's room comes first, then the panel's own padding, since the layout covers the whole
  // widget and not just the painted panel.
  column->setContentsMargins(shadowMargin + 16, shadowMargin + 14, shadowMargin + 16, shadowMargin + 16);
  column->setSpacing(12);

  auto* brandRow = new QHBoxLayout;
  brandRow->setSpacing(6);
  m_brandMark = new QLabel(this);
  m_brandMark->setFixedSize(18, 18);
  m_brand = new CallElidedLabel(this);
  m_brand->setText(QStringLiteral("Halvix"));
  brandRow->addWidget(m_brandMark);
  brandRow->addWidget(m_brand, 1);
  column->addLayout(brandRow);

  auto* callerRow = new QHBoxLayout;
  callerRow->setSpacing(12);
  auto* ring = new CardRing([this] { return ringOpacity(); }, this);
  m_ring = ring;
  // A child of the ring rather than of the card, centred at (60 − 48) / 2 = 6 px from each side.
  // The ring's band is what this square leaves free.
  m_avatar = new BrandedCallAvatar(m_ring);
  m_avatar->move((cardRingSize - m_avatar->width()) / 2, (cardRingSize - m_avatar->height()) / 2);
  if (m_pulse) {
    m_pulse->addViewer(this);
    // The ring is the receiver, so the connection ends when it is destroyed and the captured
    // pointer is not used after that.
    connect(m_pulse, &CallPulse::changed, ring, [this, ring] { ring->pulse(m_avatar->geometry()); });
  }
  callerRow->addWidget(m_ring);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  m_name = new CallElidedLabel(this);
  m_name->setObjectName(QStringLiteral("incoming-call-name"));
  auto* statusRow = new QHBoxLayout;
  statusRow->setSpacing(6);
  m_kindIcon = new QLabel(this);
  m_kindIcon->setFixedSize(14, 14);
  m_status = new CallElidedLabel(this);
  m_status->setObjectName(QStringLiteral("incoming-call-status"));
  statusRow->addWidget(m_kindIcon);
  statusRow->addWidget(m_status, 1);
  texts->addStretch(1);
  texts->addWidget(m_name);
  texts->addLayout(statusRow);
  texts->addStretch(1);
  callerRow->addLayout(texts, 1);
  column->addLayout(callerRow);

  auto* actions = new QGridLayout;
  actions->setSpacing(8);
  m_actionGrid = actions;
  // The captions and colours given to these buttons here are placeholders that restyle() replaces.
  m_decline = new DesktopCallButton(QStringLiteral("Decline"), cardCallEndIcon, Qt::red, this);
  m_decline->setObjectName(QStringLiteral("incoming-call-decline"));
  m_accept = new DesktopCallButton(QStringLiteral("Accept"), cardCallIcon, Qt::green, this);
  m_accept->setObjectName(QStringLiteral("incoming-call-accept"));
  m_letAi = new DesktopCallButton(QString(), cardAiIcon, Qt::blue, this);
  m_letAi->setObjectName(QStringLiteral("incoming-let-ai-answer"));
  // Hidden explicitly, because hasLetAiAnswer() and placeActions() read this button's hidden flag.
  m_letAi->hide();
  actions->addWidget(m_decline, 0, 0);
  actions->addWidget(m_accept, 0, 1);
  actions->addWidget(m_letAi, 0, 2);
  column->addLayout(actions);
  // Each click looks up the callback at that moment, so the buttons follow the latest setCall(),
  // and an empty callback makes the click do nothing.
  connect(m_decline, &QAbstractButton::clicked, this, [this] {
    if (m_actions.decline) m_actions.decline();
  });
  connect(m_accept, &QAbstractButton::clicked, this, [this] {
    if (m_actions.accept) m_actions.accept();
  });
  connect(m_letAi, &QAbstractButton::clicked, this, [this] {
    if (m_actions.letAiAnswer) m_actions.letAiAnswer();
  });
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { restyle(); });
}

// The order matters: the callbacks decide whether the AI button is visible, and restyle() comes
// last because it reads m_video and, through placeActions(), that visibility.
void DesktopIncomingCallCard::setCall(const QString& callerLabel, const std::optional<QString>& pictureUrl, bool video,
                                      Actions actions) {
  m_actions = std::move(actions);
  m_video = video;
  const QString trimmed = callerLabel.trimmed();
  m_name->setText(trimmed.isEmpty() ? AppLocalizations::of(this).text(tx::callUiUnknownCaller) : trimmed);
  // Gets the label as it came, not the text for an unknown caller, so that a blank name gives "?"
  // and not the first letter of that text.
  m_avatar->setCaller(callerLabel, pictureUrl);
  m_accept->setIconAsset(video ? cardCameraIcon : cardCallIcon);
  m_letAi->setVisible(bool(m_actions.letAiAnswer));
  restyle();
}

void DesktopIncomingCallCard::enter() { m_entrance->start(); }

qreal DesktopIncomingCallCard::entrance() const { return m_entrance->value(); }

QString DesktopIncomingCallCard::shownLabel() const { return m_name->text(); }

QString DesktopIncomingCallCard::statusLine() const { return m_status->text(); }

// isHidden() tells what was asked of the button itself; isVisible() would be false for as long as
// the card is not on screen.
bool DesktopIncomingCallCard::hasLetAiAnswer() const { return !m_letAi->isHidden(); }

// A pulse of 0 gives 0.30, 0.5 gives 0.525 and 1 gives 0.75. Without a pulse the ring rests at
// 0.30.
qreal DesktopIncomingCallCard::ringOpacity() const { return 0.3 + 0.45 * (m_pulse ? m_pulse->value() : 0); }

bool DesktopIncomingCallCard::pulses() const { return m_pulse && m_pulse->isTicking(); }

// Safe to repeat: everything is rebuilt from the current theme, language and m_video. The pixmaps
// have to be made anew because their colours are baked in.
void DesktopIncomingCallCard::restyle() {
  const HalvixColors c = hv(this);
  m_brand->setTextStyle(11, QFont::Bold, c.textMuted);
  m_name->setTextStyle(16, QFont::Bold, c.text);
  m_status->setTextStyle(13, QFont::Normal, c.textMuted);
  const qreal dpr = devicePixelRatioF();
  // Allocated in device pixels but drawn in logical ones: at ratio 2 the pixmap is 36 × 36 while
  // the painter below still works in 18 × 18.
  QPixmap mark(QSize(18, 18) * dpr);
  mark.setDevicePixelRatio(dpr);
  mark.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the finished pixmap is handed to the label.
    QPainter p(&mark);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.brandGradient(QRectF(0, 0, 18, 18)));
    p.drawRoundedRect(QRectF(0, 0, 18, 18), 5, 5);
    p.drawPixmap(QRect(3, 3, 12, 12), HalvixGlyphs::cachedSvg(cardCallIcon, 12, Qt::white, dpr));
  }
  m_brandMark->setPixmap(mark);
  m_kindIcon->setPixmap(HalvixGlyphs::cachedSvg(m_video ? cardCameraIcon : cardCallIcon, 14, c.textMuted, dpr));
  m_decline->setFill(c.alert);
  m_accept->setFill(c.success);
  m_letAi->setFill(c.primary);
  // The cast holds because the constructor puts nothing but a CardRing in m_ring. The surface
  // colour must be the one paintEvent() fills the panel with, or the ring's square would show
  // against it.
  static_cast<CardRing*>(m_ring)->setColors(c.surface, c.success);
  const AppLocalizations& t = AppLocalizations::of(this);
  m_status->setText(m_video ? t.text(tx::callUiIncomingVideoCallLine) : t.text(tx::callUiIncomingVoiceCallLine));
  const auto label = [](DesktopCallButton* b, const QString& text) {
    b->setText(text);
    b->setAccessibleName(text);
  };
  label(m_decline, t.text(tx::msgDecline));
  label(m_accept, t.text(tx::commConnAccept));
  label(m_letAi, t.text(tx::aiCallsLetAiAnswer));
  // Comes after the labels are set, since it measures their text.
  placeActions();
  update();
}

// Equal thirds while every label fits a third; otherwise "Let AI answer"
// takes a row of its own below the other two, so no label is cut short.
void DesktopIncomingCallCard::placeActions() {
  // With the button hidden its label can still fail the width test below, but ownRow also needs
  // this flag, so the layout stays on one row.
  const bool ai = !m_letAi->isHidden();
  QFont smallest = font();
  HalvixTextScale::apply(smallest, 12);
  smallest.setWeight(QFont::DemiBold);
  // The panel's 360 px less 32 of side padding and two gaps of 8 leaves 312, so a third is 104; 16
  // of that is held back, leaving 88 px for the text.
  const int third = (cardWidth - 32 - 2 * m_actionGrid->horizontalSpacing()) / 3 - 16;
  const QFontMetrics fm(smallest);
  bool fits = true;
  for (DesktopCallButton* b : {m_decline, m_accept, m_letAi}) fits = fits && fm.horizontalAdvance(b->text()) <= third;
  const bool ownRow = ai && !fits;
  // Taken out before it is added again, so the grid has a single entry for the button and
  // hasLetAiAnswerRow() reads its present place.
  m_actionGrid->removeWidget(m_letAi);
  m_actionGrid->addWidget(m_letAi, ownRow ? 1 : 0, ownRow ? 0 : 2, 1, ownRow ? 2 : 1);
  // The third column stretches only while the AI button stands in it. Otherwise its stretch is 0
  // and Decline and Accept share the whole width equally.
  for (int c = 0; c < 3; ++c) m_actionGrid->setColumnStretch(c, c < 2 || (ai && !ownRow) ? 1 : 0);
}

bool DesktopIncomingCallCard::hasLetAiAnswerRow() const {
  int row = 0, column = 0, rows = 0, columns = 0;
  m_actionGrid->getItemPosition(m_actionGrid->indexOf(m_letAi), &row, &column, &rows, &columns);
  return row == 1;
}

void DesktopIncomingCallCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) restyle();
}

void DesktopIncomingCallCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HalvixColors c = hv(this);
  // The widget is larger than the panel by the shadow margin on each side. Its background is
  // translucent, so that border shows nothing but the shadow.
  const QRectF panel = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
  HalvixPaint::drawShadows(p, panel, 16, c.shadowMd);
  p.setPen(QPen(c.border, 1));
  p.setBrush(c.surface);
  // The half pixel puts the 1 px border's centre line in the middle of a pixel row, which keeps
  // the straight sides sharp.
  p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
