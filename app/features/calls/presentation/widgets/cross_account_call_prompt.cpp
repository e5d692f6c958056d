/*
 * Lays out and paints the card that announces a call for another account, with a pulsing mark, two
 * lines of text and buttons to decline or answer. The constructor builds the row and its
 * connections; setCall() then supplies the texts, the handlers and the kind of call, and ends in
 * restyle(), which hands colours and labels to the children. Each change of the pulse reaches the
 * mark's step(), which reads the scale back through markScale() and repaints only if the rounded
 * size differs. The mark floats over an empty placeholder that holds its room in the layout, so
 * its growth never shifts the row.
 */
#include "features/calls/presentation/widgets/cross_account_call_prompt.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "features/calls/presentation/widgets/call_layer_widgets.h"
#include "features/calls/presentation/widgets/call_pulse.h"
#include "core/i18n/app_localization_scope.h"
#include "l10n/keys/call.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QPixmap>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {
constexpr int promptMarkSize = 44;
// How far the mark's widget reaches past its place: the mark grows by 6 %.
constexpr int promptMarkReach = 2;

// The pulsing mark, a widget of its own over its place in the row. It
// paints the panel's colour beneath the mark and keeps the picture of each
// size it has shown (in half pixels), so a pulse step lays down one picture
// and nothing beneath the prompt repaints with it.
class PromptMark final : public QWidget {
public:
  // `place` and `parent` must share a coordinate space: follow() copies the geometry of `place`
  // unmapped, which works because `place` is a child of `parent`. The scale is a callback, read
  // afresh at each step and paint.
  PromptMark(std::function<qreal()> scale, QWidget* place, QWidget* parent)
      : QWidget(parent), m_scale(std::move(scale)), m_place(place) {
    setObjectName(QStringLiteral("cross-account-call-mark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(promptMarkSize + 2 * promptMarkReach, promptMarkSize + 2 * promptMarkReach);
    place->installEventFilter(this);
    follow();
    show();
  }
  void setLook(const QColor& panel, const QColor& fill, const QColor& icon, bool video) {
    m_panel = panel;
    m_fill = fill;
    m_icon = icon;
    m_video = video;
    // The kept pictures have the old colours and icon drawn in, so none may outlive a change of
    // look.
    m_frames.clear();
    // Opaque only for a solid panel colour, as frame() then fills every pixel. Otherwise the
    // picture starts transparent and Qt paints the card beneath it first.
    setAttribute(Qt::WA_OpaquePaintEvent, panel.alpha() == 255);
    update();
  }
  // A pulse step: a repaint when the mark's size has changed.
  void step() {
    if (sizeKey() != m_shown) update();
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The layout places only the placeholder, so the mark copies each move or resize. The event
    // itself is passed on.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) follow();
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawPixmap(0, 0, frame());
  }

private:
  // Rounding to half pixels bounds the number of pictures: a scale from 0.94 to 1.06 gives keys 83
  // to 93, so at most 11.
  int sizeKey() const { return qRound(2 * promptMarkSize * m_scale()); }
  void follow() {
    setGeometry(m_place->geometry().adjusted(-promptMarkReach, -promptMarkReach, promptMarkReach, promptMarkReach));
  }
  const QPixmap& frame() {
    const int key = sizeKey();
    // Recorded when painting, not in step(), so steps compare with the size last drawn. It starts
    // at -1, which no real size matches.
    m_shown = key;
    const qreal dpr = devicePixelRatioF();
    auto found = m_frames.find(key);
    // A picture made for another device pixel ratio is drawn anew, and the insert below replaces
    // it under the same key.
    if (found != m_frames.end() && found->devicePixelRatio() == dpr) return *found;
    QPixmap picture(size() * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(testAttribute(Qt::WA_OpaquePaintEvent) ? m_panel : QColor(Qt::transparent));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal side = key / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawEllipse(centre, side / 2, side / 2);
    // The icon keeps half the disc's width: key 83 is a side of 41.5, giving an icon of 21.
    const int icon = qRound(22 * side / promptMarkSize);
    const QString asset = m_video ? QStringLiteral("assets/icons/camera.svg") : QStringLiteral("assets/icons/call.svg");
    p.drawPixmap(QRect(qRound(centre.x() - icon / 2.0), qRound(centre.y() - icon / 2.0), icon, icon),
                 HalvixGlyphs::cachedSvg(asset, icon, m_icon, dpr));
    // Painting must end before the picture is copied into the hash. The reference returned holds
    // only until the hash next changes; paintEvent() uses it at once.
    p.end();
    return *m_frames.insert(key, picture);
  }

  std::function<qreal()> m_scale;
  QWidget* m_place;
  QColor m_panel, m_fill, m_icon;
  bool m_video = false;
  QHash<int, QPixmap> m_frames;  // by the mark's size in half pixels
  int m_shown = -1;
};
}  // namespace

CrossAccountCallPrompt::CrossAccountCallPrompt(CallPulse* pulse, QWidget* parent) : QWidget(parent), m_pulse(pulse) {
  setObjectName(QStringLiteral("cross-account-call-prompt"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  // The shadow is painted inside the widget, so the content is inset by its margin as well as the
  // card's own padding.
  row->setContentsMargins(shadowMargin + 14, shadowMargin + 10, shadowMargin + 10, shadowMargin + 10);
  row->setSpacing(12);
  m_mark = new QWidget(this);
  m_mark->setFixedSize(promptMarkSize, promptMarkSize);
  m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(m_mark);
  m_markView = new PromptMark([this] { return markScale(); }, m_mark, this);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  m_account = new CallElidedLabel(this);
  m_account->setObjectName(QStringLiteral("cross-account-call-account"));
  m_caller = new CallElidedLabel(this);
  m_caller->setObjectName(QStringLiteral("cross-account-call-caller"));
  texts->addStretch(1);
  texts->addWidget(m_account);
  texts->addWidget(m_caller);
  texts->addStretch(1);
  row->addLayout(texts, 1);
  m_decline = new CallRoundButton(QStringLiteral("Decline"), QStringLiteral("assets/icons/call-end.svg"), 42, 20, this);
  m_decline->setObjectName(QStringLiteral("cross-account-call-decline"));
  m_decline->setHitRadius(26);
  m_answer = new CallRoundButton(QStringLiteral("Answer"), QStringLiteral("assets/icons/call.svg"), 42, 20, this);
  m_answer->setObjectName(QStringLiteral("cross-account-call-answer"));
  m_answer->setHitRadius(26);
  row->addWidget(m_decline);
  row->addWidget(m_answer);
  // The handler is looked up at each click, so a later setCall() takes effect without
  // reconnecting, and an empty one is ignored.
  connect(m_decline, &QAbstractButton::clicked, this, [this] {
    if (m_onDecline) m_onDecline();
  });
  connect(m_answer, &QAbstractButton::clicked, this, [this] {
    if (m_onAnswer) m_onAnswer();
  });
  // Without a pulse the mark stays still at its smallest size, 0.94.
  if (m_pulse) {
    m_pulse->addViewer(this);
    connect(m_pulse, &CallPulse::changed, this, [this] { static_cast<PromptMark*>(m_markView)->step(); });
  }
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { restyle(); });
}

void CrossAccountCallPrompt::setCall(const PendingCrossAccountCall& call, std::function<void()> answer,
                                     std::function<void()> decline) {
  m_onAnswer = std::move(answer);
  m_onDecline = std::move(decline);
  // Must be set before restyle(), which passes it to the mark to choose the camera or the phone
  // icon.
  m_video = call.isVideo;
  m_account->setText(AppLocalizations::of(this).text(tx::callUiCallFor, call.accountLabel));
  m_caller->setText(call.callerName);
  restyle();
}

QString CrossAccountCallPrompt::accountLine() const { return m_account->text(); }

QString CrossAccountCallPrompt::callerLine() const { return m_caller->text(); }

// A pulse value of 0 gives 0.94, 0.5 gives 1 and 1 gives 1.06. A wider swing needs a larger
// promptMarkReach, or the disc is cut off at its widget's edge.
qreal CrossAccountCallPrompt::markScale() const { return 0.94 + 0.12 * (m_pulse ? m_pulse->value() : 0); }

void CrossAccountCallPrompt::restyle() {
  const HalvixColors c = hv(this);
  m_account->setTextStyle(12, QFont::Medium, c.textMuted);
  m_caller->setTextStyle(15, QFont::Bold, c.text);
  const AppLocalizations& t = AppLocalizations::of(this);
  m_decline->setLabel(t.text(tx::msgDecline));
  m_answer->setLabel(t.text(tx::msgAnswer));
  m_decline->setColors(c.alert, c.onPrimary);
  m_answer->setColors(c.online, c.onPrimary);
  // The panel colour must equal the card's fill in paintEvent(), or the mark's square would show.
  // The cast is unchecked and relies on the constructor making m_markView a PromptMark.
  static_cast<PromptMark*>(m_markView)->setLook(c.surface, c.primarySoft, c.primary, m_video);
  update();
}

void CrossAccountCallPrompt::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const HalvixColors c = hv(this);
  const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
  HalvixPaint::drawShadows(p, card, 18, c.shadowMd);
  p.setPen(QPen(c.border, 1));
  p.setBrush(c.surface);
  // Inset by half a pixel so that the 1-pixel border falls on whole pixels inside the card.
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}
