/*
 * Builds the pieces of the dark call pages: the group call, the unanswered call, the caller's
 * circle and name, the answer buttons and the stage that holds them. The constructors lay
 * everything out once from the values they are given, and nothing here changes the texts
 * afterwards. Labels and text buttons come from shared helpers, so they look alike on all pages.
 * Presses leave through std::function callbacks, which are tested before the call, so an empty one
 * makes a button do nothing.
 */
#include "core/widgets/calls/call_stand_ins.h"

#include "core/i18n/app_localization_scope.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QAbstractButton>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The call pages keep their own dark look whatever the theme: a stage is black.
const QColor stageText(Qt::white);
const QColor stageMuted(255, 255, 255, 170);
const QColor answerGreen(0x25, 0xD3, 0x66);
const QColor declineRed(0xE5, 0x39, 0x35);

// Takes the widget so that the texts are looked up for its place in the window; the constructors
// here call it once, while building.
const AppLocalizations& callTexts(const QWidget* w) { return AppLocalizationScope::instance().current(w); }

QLabel* stageLabel(const QString& text, int px, bool strong, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Names come from outside and go into these labels; as plain text, a name like "<b>Ann</b>" is
  // shown literally instead of being read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // The colour is written with its alpha, which the muted tone depends on: 170 turns it into
  // #aaffffff, where a plain #rrggbb would be full white.
  label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                           .arg((strong ? stageText : stageMuted).name(QColor::HexArgb))
                           .arg(px)
                           .arg(strong ? 600 : 400));
  return label;
}

QPushButton* stageButton(const QString& text, const QString& key, const QColor& fill, std::function<void()> onPressed,
                         QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(key);
  button->setCursor(Qt::PointingHandCursor);
  // Twice the corner radius of 22 below, so at this height the ends are half circles.
  button->setMinimumHeight(44);
  button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 22px;"
                                       " padding: 0 18px; font-size: 14px; font-weight: 600; }")
                            .arg(fill.name(QColor::HexArgb)));
  // The handler owns its callback and has the button as context, so the connection and the
  // callback go away together with the button.
  QObject::connect(button, &QPushButton::clicked, button, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
  return button;
}

enum class CallPillGlyph { handset, hangUp, camera };

// A white handset (tipped down to hang up) or camera for the round pills.
QPixmap callPillGlyph(CallPillGlyph glyph, int size, qreal dpr) {
  // Allocated in device pixels but drawn in logical ones: size 28 at a ratio of 2 makes 56 pixels,
  // while the coordinates below still run from 0 to 28.
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  const qreal s = size;
  if (glyph == CallPillGlyph::camera) {
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.26, s * 0.62, s * 0.48), s * 0.1, s * 0.1);
    QPolygonF lens;
    lens << QPointF(s * 0.7, s * 0.5) << QPointF(s * 0.96, s * 0.3) << QPointF(s * 0.96, s * 0.7);
    p.drawPolygon(lens);
    return pixmap;
  }
  // Two ear pieces joined by a curved grip.
  p.translate(s / 2, s / 2);
  // The shifts before and after make the turn happen around the middle of the glyph; without them
  // it would swing around the top left corner and out of the pixmap.
  p.rotate(glyph == CallPillGlyph::hangUp ? 135 : 0);
  p.translate(-s / 2, -s / 2);
  QPainterPath handset;
  handset.moveTo(s * 0.16, s * 0.1);
  handset.lineTo(s * 0.36, s * 0.1);
  handset.lineTo(s * 0.42, s * 0.32);
  handset.lineTo(s * 0.32, s * 0.42);
  handset.quadTo(s * 0.4, s * 0.6, s * 0.58, s * 0.68);
  handset.lineTo(s * 0.68, s * 0.58);
  handset.lineTo(s * 0.9, s * 0.64);
  handset.lineTo(s * 0.9, s * 0.84);
  handset.quadTo(s * 0.88, s * 0.92, s * 0.8, s * 0.92);
  handset.quadTo(s * 0.1, s * 0.86, s * 0.08, s * 0.2);
  handset.quadTo(s * 0.08, s * 0.1, s * 0.16, s * 0.1);
  p.drawPath(handset);
  return pixmap;
}

// A filled circle with its glyph in the middle.
// Not a push button, so the theme's push-button sheet leaves its shape alone.
class RoundCallButton final : public QAbstractButton {
public:
  RoundCallButton(QColor fill, QPixmap glyph, QWidget* parent)
      : QAbstractButton(parent), m_fill(fill), m_glyph(std::move(glyph)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
  // Follows a fixed size up to 64: setFixedSize(56, 56) makes the hint 56, while a button without
  // a limit asks for 64.
  QSize sizeHint() const override { return maximumSize().boundedTo(QSize(64, 64)); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? m_fill.darker(120) : m_fill);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // The pixmap reports device pixels, so centring needs them divided by its ratio: 56 at a ratio
    // of 2 is 28, which leaves 18 on each side of a 64-pixel button.
    const QSizeF glyph = QSizeF(m_glyph.size()) / m_glyph.devicePixelRatio();
    p.drawPixmap(QPointF((width() - glyph.width()) / 2, (height() - glyph.height()) / 2), m_glyph);
    // The ring only once the keyboard moves the focus.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
      // Drawn two pixels in, so the ring lies wholly on the filled circle.
      p.setPen(QPen(QColor(255, 255, 255, 160), 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
  }

private:
  QColor m_fill;
  QPixmap m_glyph;
};

// The object name must be set before this call, because it becomes the selector; that selector
// also keeps the black from spreading to child widgets. A plain QWidget subclass does not paint a
// style sheet background without the attribute.
void paintBlack(QWidget* w) {
  w->setAttribute(Qt::WA_StyledBackground);
  w->setStyleSheet(QStringLiteral("#%1 { background: black; }").arg(w->objectName()));
}

}  // namespace

// A width of 360 gives 223.2; 600 would give 372 and is held at 300, and 150 would give 93 and is
// raised to 120.
double CallMetrics::apertureFor(double screenWidth) {
  return std::clamp(std::min(0.62 * screenWidth, screenWidth - 40), 120.0, 300.0);
}

// Turns an id into a hue from 0 to 359 that stays the same between runs, as no random seed is
// involved. For "ab" the hash is 97 * 31 + 98 = 3105, and the remainder by 360 is 225.
int callSeedFor(const QString& callerId) {
  if (callerId.isEmpty()) return 0;
  uint hash = 0;
  // Long ids overflow, which for an unsigned value simply wraps; the remainder is also taken
  // unsigned, so the result cannot be negative.
  for (const QChar c : callerId) hash = hash * 31 + c.unicode();
  return int(hash % 360);
}

GroupCallView::GroupCallView(CallVideoRenderer*, const CallRendererMap& cameras, const CallRendererMap&, NameOf name,
                             PictureOf, CallActions actions, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("group-call-view"));
  paintBlack(this);
  const AppLocalizations& t = callTexts(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 24);
  auto* top = new QHBoxLayout;
  // The button keeps its own copy of the callback, so `actions` need not outlive the constructor.
  top->addWidget(stageButton(t.commonBack(), QStringLiteral("group-call-minimize"), QColor(255, 255, 255, 40),
                             actions.minimize, this));
  top->addStretch(1);
  top->addWidget(stageButton(t.msgAddPeople(), QStringLiteral("group-call-add-people"), QColor(255, 255, 255, 40),
                             actions.addPeople, this));
  column->addLayout(top);
  column->addWidget(stageLabel(t.callUiGroupCall(), 18, true, this));
  for (const auto& [userId, renderer] : cameras)
    column->addWidget(stageLabel(name ? name(userId) : userId, 15, false, this));
  // Takes up the spare height, which holds the end button at the bottom however many names are
  // listed.
  column->addStretch(1);
  column->addWidget(stageButton(t.aiCallsEndCallAction(), QStringLiteral("group-call-end"), declineRed,
                                actions.endCall, this),
                    0, Qt::AlignHCenter);
}

CallNoAnswerScreen::CallNoAnswerScreen(QString name, std::optional<QString>, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("call-no-answer"));
  paintBlack(this);
  const AppLocalizations& t = callTexts(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 48, 24, 32);
  column->addWidget(new CallAperture(120, CallVisualState::ended, name, this), 0, Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(stageLabel(name, 22, true, this));
  column->addWidget(stageLabel(t.commCallNoAnswer(), 15, false, this));
  column->addStretch(1);
  // Makes the press handler for one action. onChosen is read at the press, not here, so the owner
  // may set it after construction. Capturing `this` holds because the buttons are children of this
  // screen and go with it.
  const auto choice = [this](CallNoAnswerAction action) {
    return [this, action] {
      if (onChosen) onChosen(action);
    };
  };
  const QColor plain(255, 255, 255, 40);
  column->addWidget(stageButton(t.commCallCallAgain(), QStringLiteral("call-no-answer-again"), answerGreen,
                                choice(CallNoAnswerAction::callAgain), this));
  column->addWidget(stageButton(t.commCallMessageLabel(), QStringLiteral("call-no-answer-message"), plain,
                                choice(CallNoAnswerAction::message), this));
  column->addWidget(stageButton(t.msgVoiceMessage(), QStringLiteral("call-no-answer-voice"), plain,
                                choice(CallNoAnswerAction::voiceMessage), this));
  column->addWidget(stageButton(t.msgComposerVideoMessage(), QStringLiteral("call-no-answer-video"), plain,
                                choice(CallNoAnswerAction::videoMessage), this));
  // Cancelling is reported like the other choices; the screen does not close itself, so the owner
  // has to act on it.
  column->addWidget(stageButton(t.commonCancel(), QStringLiteral("call-no-answer-cancel"), Qt::transparent,
                                choice(CallNoAnswerAction::cancel), this));
}

CallAperture::CallAperture(int diameter, CallVisualState, QString name, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)) {
  setObjectName(QStringLiteral("call-aperture"));
  // The square shape is what makes the ellipse in paintEvent() a circle.
  setFixedSize(diameter, diameter);
}

void CallAperture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 90), 2));
  p.setBrush(QColor(255, 255, 255, 30));
  p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  QFont font = p.font();
  // The letter takes a third of the diameter, 40 pixels in a circle of 120, and never less than
  // 14.
  font.setPixelSize(std::max(14, width() / 3));
  font.setWeight(QFont::DemiBold);
  p.setFont(font);
  p.setPen(stageText);
  // " ann " shows "A"; an empty name or one of spaces shows "?", so the circle is never blank.
  const QString trimmed = m_name.trimmed();
  p.drawText(rect(), Qt::AlignCenter, trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper());
}

CallIdentityBlock::CallIdentityBlock(QString name, QString status, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("call-identity"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  QLabel* title = stageLabel(name, 26, true, this);
  title->setObjectName(QStringLiteral("call-identity-name"));
  // Has to follow stageLabel(), which centres its text; the same goes for the status line.
  title->setAlignment(alignment);
  QLabel* line = stageLabel(status, 15, false, this);
  line->setObjectName(QStringLiteral("call-identity-status"));
  line->setAlignment(alignment);
  column->addWidget(title);
  column->addWidget(line);
}

CallBrandLine::CallBrandLine(QString text, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("call-brand-line"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* label = stageLabel(text, 13, false, this);
  row->addWidget(label);
}

// Lays out decline and answer as round buttons with a caption below each, centred as a pair by the
// stretches at both ends. Decline is added first, so it leads in the layout's direction. `size` is
// the diameter in logical pixels.
CallAnswerPills::CallAnswerPills(std::function<void()> onAnswer, std::function<void()> onDecline, bool video, int size,
                                 QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("call-answer-pills"));
  const AppLocalizations& t = callTexts(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(72);
  row->addStretch(1);
  struct Pill {
    QString label, key;
    QColor fill;
    CallPillGlyph glyph;
    std::function<void()> onPressed;
  };
  // Both callbacks are moved in here, so the parameters must not be used afterwards.
  const Pill pills[] = {
      {t.commCallDecline(), QStringLiteral("call-decline"), declineRed, CallPillGlyph::hangUp, std::move(onDecline)},
      {t.commCallAnswer(), QStringLiteral("call-answer"), answerGreen, video ? CallPillGlyph::camera : CallPillGlyph::handset,
       std::move(onAnswer)},
  };
  for (const Pill& pill : pills) {
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    // Multiplying first matters in whole numbers: 64 * 7 / 16 is 28, whereas 7 / 16 alone would be
    // 0. The glyph is drawn once, for the pixel ratio at construction.
    auto* button = new RoundCallButton(pill.fill, callPillGlyph(pill.glyph, size * 7 / 16, devicePixelRatioF()), this);
    button->setObjectName(pill.key);
    // The button draws a glyph and has no text of its own, so a screen reader needs the caption
    // from here.
    button->setAccessibleName(pill.label);
    button->setFixedSize(size, size);
    // The callback is copied out of the entry, since the array ends with the constructor while the
    // button lives on.
    QObject::connect(button, &QAbstractButton::clicked, button, [onPressed = pill.onPressed] {
      if (onPressed) onPressed();
    });
    if (pill.key == u"call-answer") button->setProperty("video", video);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addWidget(stageLabel(pill.label, 13, false, this), 0, Qt::AlignHCenter);
    row->addLayout(column);
  }
  row->addStretch(1);
}

CallControlDock::CallControlDock(QWidget* content, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("call-control-dock"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 32);
  // Adding the content to the layout makes it a child of the dock, which then deletes it; null
  // leaves an empty dock with its margins.
  if (content) column->addWidget(content);
}

// Stacks brand, middle and dock, and takes over those it is given; null ones are skipped. The two
// equal stretches centre the middle part in the height left between the brand and the dock, and
// they stay when it is missing, so the dock still sits at the bottom.
CallStage::CallStage(CallVisualState, QWidget* middle, int hueSeed, CallBrandLine* brand, CallControlDock* dock,
                     double intensity, QWidget* parent)
    : QWidget(parent), m_seed(hueSeed), m_intensity(intensity) {
  setObjectName(QStringLiteral("call-stage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 24, 0, 0);
  if (brand) column->addWidget(brand, 0, Qt::AlignHCenter);
  column->addStretch(1);
  if (middle) column->addWidget(middle, 0, Qt::AlignHCenter);
  column->addStretch(1);
  if (dock) column->addWidget(dock);
}

void CallStage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(rect().topLeft(), rect().bottomLeft());
  // The seed is the hue, as callSeedFor() yields it, and the intensity scales the brightness: 1
  // gives 110, 0.5 gives 55 and 0 gives black. Brightness ends at 255, so the intensity has to
  // stay between 0 and about 2.3 for a valid colour.
  g.setColorAt(0, QColor::fromHsv(m_seed, 140, int(110 * m_intensity)));
  g.setColorAt(1, Qt::black);
  p.fillRect(rect(), g);
}
