/*
 * Builds the page once, in the constructor, as a single column with flexible spaces that keep the
 * portrait and name in the middle. The buttons, the Escape and Back keys and the mouse's back
 * button all end in choose(), which passes the action to onChosen and leaves closing the page to
 * the host. Two things arrive later: a fetched picture, which setPicture() hands to the portrait
 * in place of the initials, and the one-shot timer that arms "call again". Until a picture comes,
 * or if none does, the initials stay.
 */
#include "features/calls/presentation/screens/call_no_answer_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/i18n/app_localization_scope.h"
#include "core/shared/utils/name_initial.h"
#include "core/shared/widgets/call_text.h"
#include "features/calls/presentation/stage/call_picture.h"
#include "l10n/keys/comm.h"
#include "l10n/keys/common.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <utility>

namespace {

// The 112-pixel circle: the picture covering it, else the initials.
class Portrait final : public QWidget {
public:
  Portrait(QString initials, QWidget* parent) : QWidget(parent), m_initials(std::move(initials)) {
    setObjectName(QStringLiteral("call-no-answer-portrait"));
    setFixedSize(112, 112);
    // Colours are read at paint time, so a theme change needs a repaint and nothing else.
    HalvixContext::onThemeChanged(this, [this] { update(); });
  }
  void setPicture(const QImage& picture) {
    m_picture = picture;
    update();
  }
  bool showsPicture() const { return !m_picture.isNull(); }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 leaves room for the 2-pixel border, which is centred on the circle's edge:
    // the circle is 110 wide and the stroke covers the outermost pixels without being cut by the
    // widget.
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(c.primarySoft);
    p.drawEllipse(circle);
    if (!m_picture.isNull()) {
      QPainterPath clip;
      clip.addEllipse(circle);
      // The clip must be undone before the border is drawn, or the outer half of the stroke would
      // be cut away.
      p.save();
      p.setClipPath(clip);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      // Scales the picture until it covers the circle and centres it, so the longer side is
      // cropped evenly. A 400 by 200 picture becomes 220 by 110 in the 110-pixel circle and loses
      // 55 pixels left and right.
      const QSizeF scaled = QSizeF(m_picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), m_picture);
      p.restore();
    } else {
      p.setFont(CallText::font(m_initials, 700, 40));
      p.setPen(c.primary);
      p.drawText(circle, Qt::AlignCenter, m_initials);
    }
    p.setPen(QPen(c.border, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
  }

private:
  QString m_initials;
  QImage m_picture;
};

// A round action: the icon in a 60-pixel button and its label 8 below.
QWidget* roundAction(const QString& key, const QString& asset, const QString& label, std::function<void()> onPressed,
                     QWidget* parent) {
  // The box belongs to the given parent; the caller only has to place it in a layout.
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  HalvixIconButton::Options options;
  options.asset = asset;
  options.onPressed = std::move(onPressed);
  options.color = hv(parent).primary;
  options.filled = true;
  options.size = 60;
  options.tooltip = label;
  auto* button = new HalvixIconButton(options, box);
  button->setObjectName(key);
  column->addWidget(button, 0, Qt::AlignHCenter);
  auto* caption = new QLabel(label, box);
  // The caption's object name derives from the key, so "call-no-answer-voice" has its text in
  // "call-no-answer-voice-label".
  caption->setObjectName(key + QStringLiteral("-label"));
  caption->setTextFormat(Qt::PlainText);
  caption->setAlignment(Qt::AlignCenter);
  HalvixPaint::styleLabel(caption, CallText::font(label, 500, 13), hv(parent).textMuted);
  column->addWidget(caption, 0, Qt::AlignHCenter);
  return box;
}

}  // namespace

// Upper-cases the start of the first and last words and ignores those between: "ada king lovelace"
// gives "AL", "ada" gives "A", and an empty or blank name gives "?".
QString CallNoAnswerScreen::initials(const QString& name) {
  // Splitting on runs of white space with empty parts skipped means double spaces cannot yield an
  // empty word.
  const QStringList parts = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  if (parts.isEmpty() || parts.first().isEmpty()) return QStringLiteral("?");
  if (parts.size() == 1) return firstGrapheme(parts.first()).toUpper();
  return (firstGrapheme(parts.first()) + firstGrapheme(parts.last())).toUpper();
}

CallNoAnswerScreen::CallNoAnswerScreen(QString name, std::optional<QString> pictureUrl, CallUnanswered why,
                                       QWidget* parent)
    : QWidget(parent), m_name(std::move(name)) {
  setObjectName(QStringLiteral("call-no-answer"));
  // The page must be able to hold keyboard focus, or Escape and Back would not reach
  // keyPressEvent().
  setFocusPolicy(Qt::StrongFocus);
  const AppLocalizations& t = AppLocalizationScope::instance().current(this);
  const HalvixColors c = hv(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 16);
  column->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->addStretch(1);
  HalvixIconButton::Options close;
  close.icon = HalvixGlyphs::icon(HalvixGlyph::close);
  close.onPressed = [this] { choose(CallNoAnswerAction::cancel); };
  close.size = 44;
  close.tooltip = t.text(tx::commCallClose);
  auto* closeButton = new HalvixIconButton(close, this);
  closeButton->setObjectName(QStringLiteral("call-no-answer-close"));
  top->addWidget(closeButton);
  column->addLayout(top);
  column->addStretch(1);

  auto* portrait = new Portrait(initials(m_name), this);
  // Set before the load below, because its callback ends in setPicture(), which uses m_portrait
  // without a null check.
  m_portrait = portrait;
  column->addWidget(portrait, 0, Qt::AlignHCenter);
  // Only an https picture is fetched, through the app's image loader.
  if (pictureUrl && CallPicture::httpsUrl(*pictureUrl)) {
    // Records that a fetch was started, not that it succeeded; showsPicture() tells whether an
    // image has come.
    m_fetches = true;
    CallPicture::load(*pictureUrl, this, [this](const QImage& image) { setPicture(image); });
  }
  column->addSpacing(20);

  auto* title = new QLabel(this);
  title->setObjectName(QStringLiteral("call-no-answer-name"));
  // The name is free text, so it is shown literally: markup characters in it are not interpreted.
  title->setTextFormat(Qt::PlainText);
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  const QFont titleFont = CallText::font(m_name, 700, 24);
  HalvixPaint::styleLabel(title, titleFont, c.text);
  // Breaks the name into at most two lines for the text width of the hinted page: 480 less the two
  // side margins of 24, so 432. The breaks are measured with the same font the label was styled
  // with; a change to the margins or to sizeHint() has to be carried over here.
  title->setText(CallText::lines(m_name, titleFont, 480 - 48, 2).join(QLatin1Char('\n')));
  column->addWidget(title);
  column->addSpacing(8);

  auto* status = new QHBoxLayout;
  status->setSpacing(6);
  status->addStretch(1);
  auto* icon = new QLabel(this);
  icon->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/call-missed-outgoing.svg"), 18, c.textMuted,
                                    devicePixelRatioF()));
  status->addWidget(icon);
  // Only busy picks the text that names the person; any other reason shows the plain "no answer"
  // text.
  auto* noAnswer =
      new QLabel(why == CallUnanswered::busy ? t.text(tx::commCallBusyNamed, m_name) : t.text(tx::commCallNoAnswer), this);
  noAnswer->setObjectName(QStringLiteral("call-no-answer-status"));
  noAnswer->setTextFormat(Qt::PlainText);
  // The font is chosen from the label's own text, so this has to follow the label's creation with
  // that text.
  HalvixPaint::styleLabel(noAnswer, CallText::font(noAnswer->text(), 500, 15), c.textMuted);
  status->addWidget(noAnswer);
  status->addStretch(1);
  column->addLayout(status);
  column->addStretch(1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  actions->addWidget(roundAction(QStringLiteral("call-no-answer-message"), QStringLiteral("assets/icons/message.svg"),
                                 t.text(tx::commCallMessageLabel), [this] { choose(CallNoAnswerAction::message); }, this));
  actions->addStretch(1);
  actions->addWidget(roundAction(QStringLiteral("call-no-answer-voice"), QStringLiteral("assets/icons/mic.svg"),
                                 t.text(tx::commCallVoiceLabel), [this] { choose(CallNoAnswerAction::voiceMessage); }, this));
  actions->addStretch(1);
  actions->addWidget(roundAction(QStringLiteral("call-no-answer-video"), QStringLiteral("assets/icons/video.svg"),
                                 t.text(tx::commCallVideoLabel), [this] { choose(CallNoAnswerAction::videoMessage); }, this));
  actions->addStretch(1);
  column->addLayout(actions);
  column->addSpacing(28);

  // Enabled once the page has been up for a moment.
  m_callAgain = new HalvixButton(t.text(tx::commCallCallAgain), {}, HalvixButtonVariant::gradient, HalvixButtonSize::lg, this);
  m_callAgain->setObjectName(QStringLiteral("call-no-answer-again"));
  m_callAgain->setFullWidth(true);
  m_callAgain->setIcon(QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/call.svg"), 20, c.onPrimary, devicePixelRatioF())));
  column->addWidget(m_callAgain);
  // The button was built with an empty handler, so a press before this timer fires chooses
  // nothing. After 900 ms the handler is installed and isReady() turns true in the same step. The
  // timer runs once and is held as a member of the page.
  m_readyTimer = Clock::instance().startTimer(readyAfter, false, this, [this] {
    m_ready = true;
    m_callAgain->setOnPressed([this] { choose(CallNoAnswerAction::callAgain); });
  });
  column->addSpacing(12);
  auto* cancel = new HalvixButton(t.text(tx::commonCancel), [this] { choose(CallNoAnswerAction::cancel); },
                                  HalvixButtonVariant::ghost, HalvixButtonSize::lg, this);
  cancel->setObjectName(QStringLiteral("call-no-answer-cancel"));
  cancel->setFullWidth(true);
  column->addWidget(cancel);
}

// The cast holds because the constructor stores nothing but a Portrait in m_portrait; the header
// sees a plain QWidget since the type is local to this source.
bool CallNoAnswerScreen::showsPicture() const { return static_cast<Portrait*>(m_portrait)->showsPicture(); }

void CallNoAnswerScreen::setPicture(const QImage& picture) {
  m_picture = picture;
  static_cast<Portrait*>(m_portrait)->setPicture(picture);
}

// Does nothing while onChosen is unset. The host may close the page from inside the handler, so
// nothing here touches the page after the call.
void CallNoAnswerScreen::choose(CallNoAnswerAction action) {
  if (onChosen) onChosen(action);
}

void CallNoAnswerScreen::keyPressEvent(QKeyEvent* event) {
  // Back is never a plain pop: it answers "cancel".
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    // Accepted before choose(), as the page may be on its way out afterwards. Accepting also keeps
    // the key from travelling on to a parent such as a dialog, which would handle Escape itself.
    event->accept();
    choose(CallNoAnswerAction::cancel);
    return;
  }
  QWidget::keyPressEvent(event);
}

// The mouse's back button gives the same answer as the Back key; other buttons keep the default
// handling.
void CallNoAnswerScreen::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton) {
    event->accept();
    choose(CallNoAnswerAction::cancel);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// Fills the whole page with the theme's background, read afresh at each paint.
void CallNoAnswerScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), hv(this).bg); }
