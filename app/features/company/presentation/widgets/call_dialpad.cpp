/*
 * Draws a telephone keypad from self-painted round keys and keeps the typed number in one string
 * that the keys, the number box and the call key share. A tap on a digit runs through the key's
 * callback into press(), which sounds the tone, extends the string, refreshes the widgets and then
 * reports the digit. The number box reads the string through a pointer and the action keys depend
 * on whether it is empty, so a change to the string has to be followed by refresh(). Tones are
 * synthesised on first use, cached per key and played on a player that is made only when a tone is
 * first needed.
 */
#include "features/company/presentation/widgets/call_dialpad.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/observability/app_errors.h"
#include "core/shared/widgets/call_text.h"
#include "features/calls/services/call_tone_clips.h"
#include "l10n/keys/comm.h"
#include "platform/audio_clip_player.h"
#include "platform/haptics.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <vector>

namespace {

// With no margins, three keys and two gaps make the digit block 3 × 64 + 2 × 16 = 224 wide.
constexpr int keySize = 64;
constexpr int keyGap = 16;

const AppLocalizations& padTexts(const QWidget* w) { return AppLocalizationScope::instance().current(w); }

// A round key of the pad: painted, one accessible button.
class PadKey : public QWidget, public HalvixAccessibleControl {
public:
  // Takes focus by Tab but not by click, so tapping digits with the mouse leaves the focus where
  // it was.
  PadKey(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
    HalvixAccessibility::install();
    setFixedSize(keySize, keySize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    HalvixContext::onThemeChanged(this, [this] { update(); });
  }
  HalvixAccessibleState accessibleState() const override { return {QAccessible::Button, accessibleName()}; }
  void accessibleActivate() override { tap(); }
  // Mouse, keyboard and accessibility activation all end here. The enabled check matters for the
  // last of these, which calls in directly and does not pass through Qt's blocking of input to
  // disabled widgets.
  void tap() {
    if (isEnabled() && m_onTap) m_onTap();
  }

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Releasing outside the key cancels the tap, so a press can be abandoned by dragging off it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      tap();
      return;
    }
    // Other keys go to the base class, which ignores them so that they travel on to the parent.
    QWidget::keyPressEvent(event);
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
  }
  void paintCircle(QPainter& p, const QColor& fill) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // Inset by half a pixel so that the antialiased edge is not cut off at the widget's border.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // The ring shows only once the window has seen keyboard navigation; focus alone does not draw
    // it.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
      QPainterPath ring;
      ring.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
      HalvixAccessibility::paintFocusRing(p, ring, hv(this).primary);
    }
  }

private:
  std::function<void()> m_onTap;
};

class DialKey final : public PadKey {
public:
  DialKey(QString key, std::function<void()> onTap, QWidget* parent) : PadKey(std::move(onTap), parent), m_key(std::move(key)) {
    setObjectName(QStringLiteral("call-dialpad-key-") + m_key);
    setAccessibleName(padTexts(this).text(tx::commCallDialDigit, m_key));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    paintCircle(p, c.surfaceAlt);
    p.setFont(CallText::font(m_key, 600, 26));
    p.setPen(c.text);
    p.drawText(rect(), Qt::AlignCenter, m_key);
  }

private:
  QString m_key;
};

// Fill and ink are functions of the palette rather than fixed colours, so each paint takes them
// from the current theme and a theme change needs no more than a repaint.
class ActionKey final : public PadKey {
public:
  ActionKey(QString asset, std::function<QColor(const HalvixColors&)> fill, std::function<QColor(const HalvixColors&)> ink,
            QString label, std::function<void()> onTap, QWidget* parent)
      : PadKey(std::move(onTap), parent), m_asset(std::move(asset)), m_fill(std::move(fill)), m_ink(std::move(ink)) {
    setAccessibleName(label);
    setToolTip(label);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    // A key that cannot act now is drawn faint.
    p.setOpacity(isEnabled() ? 1.0 : 0.45);
    paintCircle(p, m_fill(c));
    const QPixmap icon = HalvixGlyphs::cachedSvg(m_asset, 26, m_ink(c), devicePixelRatioF());
    p.drawPixmap(QPointF((width() - 26) / 2.0, (height() - 26) / 2.0), icon);
  }

private:
  QString m_asset;
  std::function<QColor(const HalvixColors&)> m_fill;
  std::function<QColor(const HalvixColors&)> m_ink;
};

// The typed number, or the hint while there is none.
class NumberBox final : public QWidget {
public:
  // Keeps a pointer to the pad's own string, not a copy. The string must outlive the box's use of
  // it, and whoever changes it must call update(), since the box is not told.
  NumberBox(const QString* number, QWidget* parent) : QWidget(parent), m_number(number) {
    setObjectName(QStringLiteral("call-dialpad-number"));
    setFixedHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    HalvixContext::onThemeChanged(this, [this] { update(); });
  }
  QString shown() const { return m_number->isEmpty() ? padTexts(this).text(tx::commCallEnterNumber) : *m_number; }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.surfaceAlt);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const bool empty = m_number->isEmpty();
    const QString text = shown();
    const QFont font = empty ? CallText::font(text, 600, 22) : CallText::font(text, 600, 22, 2);
    p.setFont(font);
    p.setPen(empty ? c.textMuted : c.text);
    // A number reads left to right on every page.
    const QString elided = QFontMetricsF(font).elidedText(text, empty ? Qt::ElideRight : Qt::ElideLeft, width() - 24);
    // The 12 pixel inset on both sides matches the 24 taken off the width for eliding. A long
    // number loses its start, so the digits typed last stay visible, while a long hint loses its
    // end.
    p.drawText(rect().adjusted(12, 0, -12, 0),
               Qt::AlignCenter | (empty ? HalvixPaint::ownTextDirection(text) : Qt::TextForceLeftToRight), elided);
  }

private:
  const QString* m_number;
};

}  // namespace

// The row picks the low frequency and the position in it the high one: "5" is in row 1 at column
// 1, giving 770 and 1336; "0" is in row 3 at column 1, giving 941 and 1336.
std::optional<std::pair<int, int>> CallDialpad::dtmfFrequencies(const QString& key) {
  static const QString rows[4] = {QStringLiteral("123"), QStringLiteral("456"), QStringLiteral("789"),
                                  QStringLiteral("*0#")};
  static const int low[4] = {697, 770, 852, 941};
  static const int high[3] = {1209, 1336, 1477};
  // Needed because indexOf also finds empty and longer strings: without it "" would match at 0 in
  // the first row, and "23" would pass for "2".
  if (key.size() != 1) return std::nullopt;
  for (int r = 0; r < 4; ++r) {
    const qsizetype c = rows[r].indexOf(key);
    if (c >= 0) return std::pair(low[r], high[c]);
  }
  return std::nullopt;
}

QByteArray CallDialpad::buildDtmfWav(int low, int high) {
  std::vector<qint16> samples(toneSamples);
  constexpr double twoPi = 2 * std::numbers::pi;
  for (int i = 0; i < toneSamples; ++i) {
    // Halving the sum keeps it within -1 to 1. The products are doubles from the left on, so
    // dividing by the integer rate loses nothing.
    double v = (std::sin(twoPi * low * i / toneRate) + std::sin(twoPi * high * i / toneRate)) / 2;
    // The ramps avoid a click at either end. At 8000 samples a second, 40 samples are 5 ms: sample
    // 0 is silent and sample 20 at half level; at the end, sample 1260 is at half and the last,
    // 1279, at 1/40.
    if (i < 40) v *= double(i) / 40;
    if (i > toneSamples - 40) v *= double(toneSamples - i) / 40;
    // The factor 0.8 leaves headroom: the peak is about 26213, so the clamp is only a guard for
    // the narrowing to 16 bits.
    samples[std::size_t(i)] = qint16(std::clamp(v * 0.8 * 32767, -32768.0, 32767.0));
  }
  return CallToneClips::wav(samples);
}

CallDialpad::CallDialpad(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  setObjectName(QStringLiteral("call-dialpad"));
  const AppLocalizations& t = padTexts(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Holds the pad's minimum size to what its layout needs, so a tight parent cannot squeeze the
  // fixed-size keys into each other.
  column->setSizeConstraint(QLayout::SetMinimumSize);
  if (m_options.showNumber) {
    m_display = new NumberBox(&m_number, this);
    column->addWidget(m_display);
    column->addSpacing(16);
  }
  // A keypad reads "1 2 3" from the left on every page.
  auto* keys = new QWidget(this);
  keys->setObjectName(QStringLiteral("call-dialpad-keys"));
  keys->setLayoutDirection(Qt::LeftToRight);
  auto* grid = new QGridLayout(keys);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(keyGap);
  grid->setVerticalSpacing(keyGap);
  const QString layout = QStringLiteral("123456789*0#");
  for (int i = 0; i < layout.size(); ++i) {
    const QString key = layout.mid(i, 1);
    // Index 10, the "0", lands in row 3, column 1. The key is captured by value because the loop's
    // string is gone by the time of the tap.
    grid->addWidget(new DialKey(key, [this, key] { press(key); }, keys), i / 3, i % 3);
  }
  column->addWidget(keys, 0, Qt::AlignHCenter);
  column->addSpacing(keyGap);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(keyGap);
  actions->addStretch(1);
  if (m_options.onCall) {
    m_callKey = new ActionKey(QStringLiteral("assets/icons/call.svg"), [](const HalvixColors& c) { return c.online; },
                              [](const HalvixColors& c) { return c.textInverse; }, m_options.callLabel,
                              [this] { call(); }, this);
    m_callKey->setObjectName(QStringLiteral("call-dialpad-call"));
    actions->addWidget(m_callKey);
  }
  // Made in both uses of the pad, unlike the number box and the call key, which is why refresh()
  // checks those two for null but not this one.
  m_backspaceKey = new ActionKey(QStringLiteral("assets/icons/backspace.svg"), [](const HalvixColors& c) { return c.surfaceAlt; },
                                 [](const HalvixColors& c) { return c.text; }, t.text(tx::commCallBackspace),
                                 [this] { backspace(); }, this);
  m_backspaceKey->setObjectName(QStringLiteral("call-dialpad-backspace"));
  actions->addWidget(m_backspaceKey);
  actions->addStretch(1);
  column->addLayout(actions);
  // Sets the first enabled states, so it has to come after the backspace key exists.
  refresh();
}

CallDialpad::~CallDialpad() {
  // There is no player if no tone was ever played.
  if (m_player) m_player->release();
}

bool CallDialpad::callKeyEnabled() const { return m_options.onCall && m_options.callEnabled && !m_number.isEmpty(); }

void CallDialpad::setCallEnabled(bool enabled) {
  m_options.callEnabled = enabled;
  refresh();
}

// The callback comes last, so a listener that reads number() already finds the new key in it. Any
// string is appended, even one without a tone.
void CallDialpad::press(const QString& key) {
  Haptics::instance().play(HapticCue::selection);
  playTone(key);
  m_number += key;
  refresh();
  if (m_options.onDigit) m_options.onDigit(key);
}

void CallDialpad::backspace() {
  if (m_number.isEmpty()) return;
  Haptics::instance().play(HapticCue::selection);
  // Only the pad's own string gets shorter; onDigit is not told.
  m_number.chop(1);
  refresh();
}

void CallDialpad::call() {
  // Checked again here because call() is public and can be reached without the key.
  if (callKeyEnabled()) m_options.onCall(m_number);
}

void CallDialpad::playTone(const QString& key) {
  const auto frequencies = dtmfFrequencies(key);
  if (!frequencies) return;
  auto tone = m_tones.constFind(key);
  // Pressing 1, 1, 2 builds two clips. Keys without frequencies have returned before this, so the
  // cache holds twelve at most.
  if (tone == m_tones.constEnd()) {
    tone = m_tones.insert(key, buildDtmfWav(frequencies->first, frequencies->second));
    ++m_tonesBuilt;
  }
  // A tone that is not heard does not stop the typing.
  try {
    if (!m_player) m_player = AudioClipPlayers::create(QString::fromLatin1(playerId));
    // Without a player the pad stays silent, and the next key tries to create one again.
    if (!m_player) return;
    m_player->stop();
    m_player->play(*tone);
  } catch (const std::exception&) {
    AppErrors::reportCaught(QStringLiteral("call_dialpad.play_tone"));
  }
}

void CallDialpad::refresh() {
  if (m_display) m_display->update();
  if (m_callKey) m_callKey->setEnabled(callKeyEnabled());
  m_backspaceKey->setEnabled(backspaceEnabled());
}
