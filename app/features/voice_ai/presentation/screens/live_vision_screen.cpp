/*
 * Shows a plain page saying that live camera vision is not available here, with a button to go
 * back. open() asks the overlay presenter for a dialog and supplies the function that creates the
 * page and links its back button to the dialog's close call. The content is made in rebuild(),
 * which runs once on construction and again when the language or layout direction changes.
 */
#include "features/voice_ai/presentation/screens/live_vision_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/voice_ai/presentation/screens/voice_pages.h"
#include "l10n/keys/ai.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

LiveVisionScreen::LiveVisionScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("live-vision"));
  // Lets a QWidget subclass paint the background given in its style sheet.
  setAttribute(Qt::WA_StyledBackground, true);
  m_rebuilds = new QueuedRebuild(this, [this] { rebuild(); });
  // The layout attaches itself to the page. It must exist before rebuild(), which casts layout()
  // to this type without checking.
  new QVBoxLayout(this);
  rebuild();
}

void LiveVisionScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The texts and the back arrow are fixed when the widgets are made, so either change needs new
  // ones.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) m_rebuilds->schedule();
}

void LiveVisionScreen::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* column = static_cast<QVBoxLayout*>(layout());
  VoicePages::clear(column);
  // The camera page is black in either theme, with light text.
  setStyleSheet(QStringLiteral("#live-vision { background: black; }"));
  auto* bar = new QHBoxLayout;
  auto* back = new QToolButton;
  back->setObjectName(QStringLiteral("live-vision-back"));
  back->setAutoRaise(true);
  back->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::arrowBack, 24, Qt::white, devicePixelRatioF(), layoutDirection())));
  back->setIconSize(QSize(24, 24));
  // The callback is looked up at the click, so setOnBack() may be called after construction, as
  // open() does.
  connect(back, &QToolButton::clicked, this, [this] {
    if (m_onBack) m_onBack();
  });
  bar->addWidget(back);
  auto* title = new QLabel(t.text(tx::aiVoiceLiveVision));
  title->setObjectName(QStringLiteral("live-vision-title"));
  title->setTextFormat(Qt::PlainText);
  title->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 600;"));
  bar->addWidget(title, 1);
  column->addLayout(bar);
  // This stretch and the equal one at the end keep the message centred in the space below the bar.
  column->addStretch(1);
  auto* message = new QLabel(unavailableMessage());
  message->setObjectName(QStringLiteral("live-vision-message"));
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignCenter);
  message->setStyleSheet(QStringLiteral("color: #E0E0E0; font-size: 15px;"));
  column->addWidget(message);
  column->addStretch(1);
}

void LiveVisionScreen::open(QWidget* context) {
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("live-vision");
  request.build = [](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* page = new LiveVisionScreen;
    page->setMinimumSize(360, 560);
    page->setOnBack([close] { close(QVariant()); });
    return page;
  };
  // The context and request are passed as arguments so that they live in the coroutine's own
  // frame. Captures would belong to the temporary lambda, which is gone once this statement ends.
  fireAndForget(
      [](QWidget* ctx, HalvixOverlayPresenter::Request r) -> QCoro::Task<> {
        (void)co_await HalvixOverlayPresenter::instance().present(ctx, std::move(r));
      }(context, std::move(request)),
      QStringLiteral("voice.liveVision"));
}
