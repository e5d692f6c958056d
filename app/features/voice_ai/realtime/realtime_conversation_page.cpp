#include "features/voice_ai/realtime/realtime_conversation_page.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/voice_ai/presentation/screens/voice_pages.h"
#include "l10n/app_localizations.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>
#include <stdexcept>
#include <utility>

// The orb: a circle that grows while the assistant speaks, in the colour of
// the state, with an equaliser while speaking and a microphone otherwise.
class RealtimeOrb final : public QWidget {
public:
  static constexpr int kBox = 120;

  explicit RealtimeOrb(QWidget* parent = nullptr) : QWidget(parent) {
    setObjectName(QStringLiteral("rtc-orb"));
    setFixedSize(kBox, kBox);
    m_grow.setDuration(250);
    m_grow.setEasingCurve(QEasingCurve::InOutCubic);
    QObject::connect(&m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      m_diameter = value.toReal();
      update();
    });
  }

  void show(bool speaking, const QColor& color) {
    m_color = color;
    const qreal target = speaking ? 108 : 92;
    if (m_speaking != speaking || m_grow.endValue().toReal() != target) {
      m_speaking = speaking;
      m_grow.stop();
      if (isVisible()) {
        m_grow.setStartValue(m_diameter);
        m_grow.setEndValue(target);
        m_grow.start();
      } else {
        m_diameter = target;
        m_grow.setEndValue(target);
      }
    }
    update();
  }
  qreal diameter() const { return m_diameter; }
  bool speaking() const { return m_speaking; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(QPointF(kBox / 2.0 - m_diameter / 2, kBox / 2.0 - m_diameter / 2), QSizeF(m_diameter, m_diameter));
    p.setBrush(HalvixPaint::withAlpha(m_color, 0.14));
    p.setPen(QPen(m_color, 2));
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    const QString asset = m_speaking ? QStringLiteral("assets/icons/equalizer.svg") : QStringLiteral("assets/icons/mic.svg");
    const QPixmap icon = HalvixGlyphs::cachedSvg(asset, 40, m_color, devicePixelRatioF());
    p.drawPixmap(QPointF(kBox / 2.0 - 20, kBox / 2.0 - 20), icon);
  }

private:
  QVariantAnimation m_grow;
  qreal m_diameter = 92;
  bool m_speaking = false;
  QColor m_color;
};

// One line of the transcript: the user's at the trailing edge on the accent,
// the assistant's at the leading edge, the reply in progress in italics.
class RealtimeBubble final : public QWidget {
public:
  explicit RealtimeBubble(QWidget* parent = nullptr) : QWidget(parent) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel;
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }

  void setLine(const QString& text, bool fromUser, bool live, const HalvixColors& c) {
    m_label->setText(text);
    m_label->setObjectName(live ? QStringLiteral("rtc-live") : fromUser ? QStringLiteral("rtc-line-user")
                                                                        : QStringLiteral("rtc-line-ai"));
    // The text reads in its own direction inside the bubble.
    m_label->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QFont font = HalvixPaint::font(HalvixFonts::inter(), 400, 15);
    font.setItalic(live);
    m_label->setFont(font);
    const QColor fill = fromUser ? c.primary : c.surfaceAlt;
    const QColor ink = live ? c.textMuted : fromUser ? c.onPrimary : c.text;
    m_label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 16px; padding: 10px 14px; }")
                               .arg(fill.name(QColor::HexArgb), ink.name(QColor::HexArgb)));
    if (m_fromUser != fromUser || m_row->count() == 0) {
      m_fromUser = fromUser;
      while (m_row->count() > 0) delete m_row->takeAt(0);
      if (fromUser) m_row->addStretch(1);
      m_row->addWidget(m_label);
      if (!fromUser) m_row->addStretch(1);
    }
  }
  void setMaxBubbleWidth(int width) { m_label->setMaximumWidth(std::max(120, width)); }
  QLabel* label() const { return m_label; }

private:
  QHBoxLayout* m_row = nullptr;
  QLabel* m_label = nullptr;
  bool m_fromUser = false;
};

namespace {

// A round control: a 60 px circle with its icon and a label under it; a
// disabled one is drawn faint and does not react.
class CircleAction final : public QAbstractButton {
public:
  CircleAction(const QString& key, const QString& label, const QString& asset, bool enabled, bool danger,
               std::function<void()> onPressed, const HalvixColors& colors, QWidget* parent = nullptr)
      : QAbstractButton(parent), m_asset(asset), m_danger(danger), m_colors(colors) {
    setObjectName(key);
    setText(label);
    setAccessibleName(label);
    setToolTip(label);
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFont(HalvixPaint::font(HalvixFonts::inter(), 500, 12));
    QObject::connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
  }

  QSize sizeHint() const override { return QSize(84, 60 + 8 + fontMetrics().height() + 2); }
  QSize minimumSizeHint() const override { return QSize(64, sizeHint().height()); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    const QColor ink = m_danger ? m_colors.alert : m_colors.text;
    const QColor fill = m_danger ? HalvixPaint::withAlpha(m_colors.alert, 0.14)
                                 : (isDown() ? m_colors.border : m_colors.surfaceAlt);
    const QRectF circle(width() / 2.0 - 30, 0, 60, 60);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    const QPixmap icon = HalvixGlyphs::cachedSvg(m_asset, 26, ink, devicePixelRatioF());
    p.drawPixmap(QPointF(width() / 2.0 - 13, 17), icon);
    p.setPen(m_danger ? m_colors.alert : m_colors.textMuted);
    p.setFont(font());
    const QRect text(0, 68, width(), height() - 68);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, fontMetrics().elidedText(this->text(), Qt::ElideRight, width()));
  }

private:
  QString m_asset;
  bool m_danger;
  HalvixColors m_colors;
};

QString capitalised(const QString& voice) { return voice.isEmpty() ? voice : voice.left(1).toUpper() + voice.mid(1); }

}  // namespace

RealtimeConversationPage::RealtimeConversationPage(RealtimeConversationController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("rtc-page"));
  setAttribute(Qt::WA_StyledBackground, true);
  if (controller) controller->setParent(this);
  m_rebuilds = new QueuedRebuild(this, [this] { rebuild(); });

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 12, 16, 20);
  root->setSpacing(10);

  auto* bar = new QHBoxLayout;
  m_close = new QToolButton;
  m_close->setObjectName(QStringLiteral("rtc-close"));
  m_close->setAutoRaise(true);
  m_close->setIconSize(QSize(24, 24));
  m_close->setCursor(Qt::PointingHandCursor);
  connect(m_close, &QToolButton::clicked, this, [this] {
    if (m_controller) fireAndForget(m_controller->end(), QStringLiteral("realtime.end"));
  });
  bar->addWidget(m_close);
  m_title = new QLabel;
  m_title->setObjectName(QStringLiteral("rtc-title"));
  m_title->setTextFormat(Qt::PlainText);
  bar->addWidget(m_title, 1);
  root->addLayout(bar);

  m_orb = new RealtimeOrb;
  root->addWidget(m_orb, 0, Qt::AlignHCenter);
  m_status = new QLabel;
  m_status->setObjectName(QStringLiteral("rtc-status"));
  m_status->setTextFormat(Qt::PlainText);
  m_status->setAlignment(Qt::AlignCenter);
  m_status->setWordWrap(true);
  root->addWidget(m_status);
  m_duration = new QLabel;
  m_duration->setObjectName(QStringLiteral("rtc-duration"));
  m_duration->setAlignment(Qt::AlignCenter);
  root->addWidget(m_duration);

  m_scroll = new QScrollArea;
  m_scroll->setObjectName(QStringLiteral("rtc-transcript"));
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* body = new QWidget;
  m_column = new QVBoxLayout(body);
  m_column->setContentsMargins(4, 4, 4, 4);
  m_column->setSpacing(8);
  m_column->addStretch(1);
  m_scroll->setWidget(body);
  root->addWidget(m_scroll, 1);
  m_hint = new QLabel;
  m_hint->setObjectName(QStringLiteral("rtc-hint"));
  m_hint->setTextFormat(Qt::PlainText);
  m_hint->setAlignment(Qt::AlignCenter);
  m_hint->setWordWrap(true);
  root->addWidget(m_hint, 1);

  m_controls = new QWidget;
  m_controls->setObjectName(QStringLiteral("rtc-controls"));
  m_controlsRow = new QHBoxLayout(m_controls);
  m_controlsRow->setContentsMargins(0, 8, 0, 0);
  root->addWidget(m_controls);

  if (m_controller) {
    connect(m_controller, &RealtimeConversationController::changed, this, [this] { m_rebuilds->schedule(); });
    connect(m_controller, &RealtimeConversationController::transcriptGrew, this, [this] {
      // After the next frame, when the new bubble has its height.
      QTimer::singleShot(0, this, [this] { scrollToEnd(); });
    });
  }
  rebuild();
}

void RealtimeConversationPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_started || !m_controller) return;
  m_started = true;
  fireAndForget(m_controller->start(), QStringLiteral("realtime.connect"));
}

void RealtimeConversationPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int widest = int(width() * 0.78);
  for (RealtimeBubble* bubble : m_bubbles) bubble->setMaxBubbleWidth(widest);
  if (m_liveBubble) m_liveBubble->setMaxBubbleWidth(widest);
}

void RealtimeConversationPage::rebuild() {
  if (!m_controller) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString look = QStringLiteral("#rtc-page { background: %1; }").arg(c.bg.name());
  if (styleSheet() != look) setStyleSheet(look);
  const RealtimeState state = m_controller->shownState();

  m_close->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::close, 24, c.text, devicePixelRatioF())));
  m_close->setToolTip(t.commonClose());
  m_close->setAccessibleName(t.commonClose());
  m_title->setText(m_controller->request().asCall ? t.commCallAiAssistantName() : t.rtcTitle());
  HalvixPaint::styleLabel(m_title, HalvixPaint::font(HalvixFonts::inter(), 600, 18), c.text);

  const bool speaking = state == RealtimeState::speaking;
  m_orb->show(speaking, speaking ? c.accent : state == RealtimeState::listening ? c.primary : c.textMuted);
  m_orb->setAccessibleName(m_controller->statusText(t));

  m_status->setText(m_controller->statusText(t));
  HalvixPaint::styleLabel(m_status, HalvixPaint::font(HalvixFonts::inter(), 600, 14),
                          state == RealtimeState::failed ? c.alert : c.text);
  const std::optional<QString> duration = m_controller->callDuration();
  m_duration->setVisible(duration.has_value());
  if (duration) {
    m_duration->setText(*duration);
    HalvixPaint::styleLabel(m_duration, HalvixPaint::font(HalvixFonts::inter(), 500, 13), c.textMuted);
  }

  syncTranscript();
  const bool any = !m_controller->lines().isEmpty() || !m_controller->liveText().isEmpty();
  m_scroll->setVisible(any);
  m_hint->setVisible(!any);
  m_hint->setText(state == RealtimeState::minting || state == RealtimeState::connecting ? t.rtcSetup() : t.rtcPrompt());
  HalvixPaint::styleLabel(m_hint, HalvixPaint::font(HalvixFonts::inter(), 400, 15), c.textMuted);
  rebuildControls();
}

void RealtimeConversationPage::syncTranscript() {
  const HalvixColors c = hv(this);
  const QList<RealtimeTranscript>& lines = m_controller->lines();
  const int widest = int(width() * 0.78);
  // The column starts with its stretch, so a short transcript sits by the
  // controls; the reply in progress stays last.
  while (m_bubbles.size() > size_t(lines.size())) {
    delete m_bubbles.back();
    m_bubbles.pop_back();
  }
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (size_t(i) >= m_bubbles.size()) {
      auto* bubble = new RealtimeBubble;
      m_column->insertWidget(int(1 + i), bubble);
      m_bubbles.push_back(bubble);
    }
    m_bubbles[size_t(i)]->setLine(lines[i].text, lines[i].fromUser, false, c);
    m_bubbles[size_t(i)]->setMaxBubbleWidth(widest);
  }
  const QString live = m_controller->liveText();
  if (live.isEmpty()) {
    delete m_liveBubble;
    m_liveBubble = nullptr;
    return;
  }
  if (!m_liveBubble) {
    m_liveBubble = new RealtimeBubble;
    m_column->addWidget(m_liveBubble);
  }
  m_liveBubble->setLine(live, false, true, c);
  m_liveBubble->setMaxBubbleWidth(widest);
}

void RealtimeConversationPage::rebuildControls() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  VoicePages::clear(m_controlsRow);
  QPointer<RealtimeConversationController> controller = m_controller;
  if (m_controller->shownState() == RealtimeState::failed) {
    m_controlsRow->addStretch(1);
    if (m_controller->lastFailure() && m_controller->lastFailure()->retryable) {
      auto* again = new HalvixButton(t.rtcTryAgain(), [controller] {
        if (controller) fireAndForget(controller->start(), QStringLiteral("realtime.connect"));
      });
      again->setObjectName(QStringLiteral("rtc-try-again"));
      m_controlsRow->addWidget(again);
    }
    auto* close = new HalvixButton(t.rtcClose(), [controller] {
      if (controller) fireAndForget(controller->end(), QStringLiteral("realtime.end"));
    }, HalvixButtonVariant::secondary);
    close->setObjectName(QStringLiteral("rtc-failure-close"));
    m_controlsRow->addWidget(close);
    m_controlsRow->addStretch(1);
    return;
  }
  RealtimeSession* session = m_controller->session();
  const bool muted = session && session->muted();
  const bool paused = session && session->paused();
  const bool asCall = m_controller->request().asCall;
  QPointer<RealtimeConversationPage> self = this;
  struct Control {
    const char* key;
    QString label;
    const char* asset;
    bool enabled;
    bool danger;
    std::function<void()> act;
  };
  const Control controls[] = {
      {"rtc-mute", muted ? t.rtcUnmute() : t.rtcMute(), muted ? "mic-off" : "mic", m_controller->muteEnabled(), false,
       [controller] { if (controller) controller->toggleMute(); }},
      {"rtc-pause", paused ? t.rtcResume() : t.rtcPause(), paused ? "play" : "pause", m_controller->pauseEnabled(),
       false, [controller] { if (controller) controller->togglePause(); }},
      {"rtc-speaker", m_controller->speakerOn() ? t.rtcSpeakerOn() : t.rtcSpeakerOff(),
       m_controller->speakerOn() ? "speaker" : "call", m_controller->speakerEnabled(), false,
       [controller] { if (controller) controller->toggleSpeaker(); }},
      {"rtc-voice", t.rtcVoice(), "voice", true, false,
       [self] { if (self) fireAndForget(self->pickVoice(), QStringLiteral("realtime.voice")); }},
      {"rtc-stop", asCall ? t.rtcEnd() : t.rtcStop(), asCall ? "call-end" : "stop", true, true,
       [controller] { if (controller) fireAndForget(controller->end(), QStringLiteral("realtime.end")); }},
  };
  for (const Control& control : controls) {
    m_controlsRow->addWidget(new CircleAction(QString::fromLatin1(control.key), control.label,
                                              QStringLiteral("assets/icons/%1.svg").arg(QLatin1String(control.asset)),
                                              control.enabled, control.danger, control.act, c),
                             1);
  }
}

void RealtimeConversationPage::scrollToEnd() {
  QScrollBar* bar = m_scroll->verticalScrollBar();
  auto* glide = new QPropertyAnimation(bar, "value", bar);
  glide->setDuration(200);
  glide->setEasingCurve(QEasingCurve::OutCubic);
  glide->setStartValue(bar->value());
  glide->setEndValue(bar->maximum());
  glide->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* RealtimeConversationPage::buildVoiceSheet(std::function<void(const QString&)> chosen) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("rtc-voice-sheet"));
  sheet->setLayoutDirection(layoutDirection());
  auto* column = new QVBoxLayout(sheet);
  auto* title = new QLabel(t.rtcChooseVoice());
  title->setObjectName(QStringLiteral("rtc-voice-title"));
  title->setTextFormat(Qt::PlainText);
  HalvixPaint::styleLabel(title, HalvixPaint::font(HalvixFonts::inter(), 700, 17), c.text);
  column->addWidget(title);
  const std::optional<QString> current = m_controller ? m_controller->voice() : std::nullopt;
  for (const QString& voice : RealtimeVoices::forModel()) {
    auto* row = new QPushButton;
    row->setObjectName(QStringLiteral("rtc-voice-") + voice);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setText(capitalised(voice));
    row->setLayoutDirection(layoutDirection());
    const bool picked = current && *current == voice;
    if (picked) {
      row->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::check, 18, c.primary, devicePixelRatioF())));
      row->setIconSize(QSize(18, 18));
    }
    // The style sheet's "left" is the reading edge: it turns with the direction.
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: %1; padding: 9px 12px; border: none; "
                                      "border-radius: 10px; background: %2; font-weight: %3; }")
                           .arg(c.text.name(), picked ? c.surfaceAlt.name() : QStringLiteral("transparent"),
                                picked ? QStringLiteral("600") : QStringLiteral("400")));
    connect(row, &QPushButton::clicked, row, [chosen, voice] { chosen(voice); });
    column->addWidget(row);
  }
  return sheet;
}

QCoro::Task<> RealtimeConversationPage::pickVoice() {
  QPointer<RealtimeConversationPage> self = this;
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::sheet;
  request.name = QStringLiteral("rtc-voice");
  request.build = [self](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    if (!self) return new QWidget;
    return self->buildVoiceSheet([close](const QString& voice) { close(voice); });
  };
  const QVariant picked = co_await HalvixOverlayPresenter::instance().present(this, std::move(request));
  if (!self || !self->m_controller || !picked.isValid()) co_return;
  self->m_controller->chooseVoice(picked.toString());
}

QCoro::Task<RealtimeOutcome> RealtimeConversationPage::open(QWidget* context, RealtimeConversationRequest request,
                                                            RealtimeConversationController::Ports ports) {
  QPointer<Navigator> navigator = context ? Navigator::of(context) : nullptr;
  if (!navigator) navigator = dynamic_cast<Navigator*>(AppNavigator::key());
  if (!navigator) throw std::runtime_error("no navigator to show the realtime conversation on");
  auto outcome = std::make_shared<RealtimeOutcome>();
  auto route = std::make_unique<Route>(
      RouteSettings{QStringLiteral("/realtime-conversation"), {}},
      [request, ports, outcome](Route& shown) -> QWidget* {
        auto* controller = new RealtimeConversationController(request, ports);
        auto* page = new RealtimeConversationPage(controller);
        Route* route = &shown;
        QObject::connect(controller, &RealtimeConversationController::finished, page,
                         [outcome, route, page](const RealtimeOutcome& result) {
                           *outcome = result;
                           Navigator* on = Navigator::of(page);
                           if (!on) return;
                           // Whatever this page opened over itself goes with it.
                           while (on->currentRoute() && on->currentRoute() != route && on->canPop()) on->pop();
                           if (on->currentRoute() == route) on->pop();
                         });
        QPointer<RealtimeConversationController> ending = controller;
        shown.setWillPop([ending]() -> QCoro::Task<bool> {
          if (ending) fireAndForget(ending->end(), QStringLiteral("realtime.end"));
          co_return false;
        });
        return page;
      },
      Route::Kind::page, RouteTransition::fade());
  route->setTypeName(QStringLiteral("RealtimeConversationScreen"));
  (void)co_await navigator->pushRoute(std::move(route));
  co_return RealtimeOutcome(*outcome);
}

void RealtimeConversationPage::install() {
  RealtimeConversationScreen::setOpener([](QWidget* context, RealtimeConversationRequest request) {
    return open(context, std::move(request));
  });
}
