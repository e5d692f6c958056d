/*
 * Lays out the message composer and keeps it in step with the send controller and the
 * hold-to-record controller. Typing goes to the send controller through setText(); changes there
 * and in the recorder come back through refresh(), which sets the field, the banners and the one
 * button shown at the trailing edge. Key presses pass through eventFilter(), where Enter sends.
 * The pane holds plain references to its controllers, so detach() closes it down as soon as either
 * is destroyed, and refresh() and eventFilter() do nothing of their own after that. Recorded notes
 * leave through the voice sender, with an optional review sheet.
 */
#include "features/messages/presentation/widgets/dm_composer_pane.h"

#include "features/messages/presentation/widgets/composer_format_bar.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_focus.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/auto_direction_input.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/services/message_service.h"
#include "features/messages/data/dm_row_values.h"
#include "features/messages/data/message_row.h"
#include "features/messages/data/voice_note_recorder.h"
#include "features/messages/domain/message_kind_words.h"
#include "features/messages/presentation/controller/dm_send_controller.h"
#include "features/messages/presentation/controller/dm_voice_sender.h"
#include "features/messages/presentation/controller/round_video_note_session.h"
#include "features/messages/presentation/widgets/hold_to_record_button.h"
#include "features/messages/presentation/widgets/hold_to_record_overlay.h"
#include "features/messages/presentation/widgets/record_composer_bar.h"
#include "features/messages/presentation/widgets/record_overlay_layer.h"
#include "features/messages/presentation/widgets/round_video_note_overlay.h"
#include "features/messages/presentation/widgets/voice_note_review_sheet.h"
#include "l10n/keys/msg.h"
#include "l10n/keys/settings.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kCrossFadeMs = 140;
constexpr int kLongPressMs = 500;

// Drops the flow's result so that it fits fireAndForget(). The task is taken by value, so this
// coroutine's frame owns it for as long as it is suspended.
QCoro::Task<> scheduleQuietly(QCoro::Task<bool> flow) { (void)co_await std::move(flow); }

// The composer's round buttons, painted from the theme.
class ComposerButton final : public QAbstractButton {
public:
  enum class Look { attach, send, close };
  // The key becomes the object name, by which refresh() finds the two cancel buttons. Tab-only
  // focus means that a mouse press doesn't take the focus from the field.
  ComposerButton(Look look, const char* key, QWidget* parent) : QAbstractButton(parent), m_look(look) {
    setObjectName(QString::fromLatin1(key));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    const int side = look == Look::close ? 28 : 44;
    setFixedSize(side, side);
  }
  void setEditing(bool editing) {
    m_editing = editing;
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    const HalvixColors c = HalvixContext::hv(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel is held back on each side so that smoothed edges and the focus ring aren't cut
    // off. A 44 pixel button draws in a box of 42.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal dpr = devicePixelRatioF();
    switch (m_look) {
      case Look::attach: {
        // An add-circle outline in the accent colour.
        const QRectF ring = box.adjusted(9, 9, -9, -9);
        p.setPen(QPen(c.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        const QPointF m = ring.center();
        p.drawLine(QPointF(m.x() - 6, m.y()), QPointF(m.x() + 6, m.y()));
        p.drawLine(QPointF(m.x(), m.y() - 6), QPointF(m.x(), m.y() + 6));
        break;
      }
      case Look::send: {
        p.setPen(Qt::NoPen);
        p.setBrush(c.brandGradientDiag(box));
        p.drawEllipse(box);
        const QRectF icon = box.adjusted(10, 10, -10, -10);
        if (m_editing) {
          p.drawPixmap(icon.toRect(), HalvixGlyphs::pixmap(HalvixGlyph::check, int(icon.width()), c.onPrimary, dpr));
        } else {
          p.save();
          p.translate(icon.center());
          // Mirrored about the icon's centre, so the plane points the way the text runs.
          if (layoutDirection() == Qt::RightToLeft) p.scale(-1, 1);
          // The plane is drawn on a grid of 20 units: an icon 22 wide gives u = 1.1, so the shape
          // runs from -8.8 to 8.8 about the centre.
          const double u = icon.width() / 20.0;
          QPainterPath plane;
          plane.moveTo(-8 * u, -7 * u);
          plane.lineTo(8 * u, 0);
          plane.lineTo(-8 * u, 7 * u);
          plane.lineTo(-5.5 * u, 0);
          plane.closeSubpath();
          p.setBrush(c.onPrimary);
          p.drawPath(plane);
          p.restore();
        }
        break;
      }
      case Look::close:
        p.drawPixmap(box.adjusted(4, 4, -4, -4).toRect(), HalvixGlyphs::pixmap(HalvixGlyph::close, 18, c.textMuted, dpr));
        break;
    }
    if (hasFocus()) {
      p.setPen(QPen(c.primary, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(box);
    }
  }

private:
  Look m_look;
  bool m_editing = false;
};

// A banner's ground: rounded, filled with the given colour.
class BannerFrame final : public QWidget {
public:
  BannerFrame(const char* key, QWidget* parent) : QWidget(parent) { setObjectName(QString::fromLatin1(key)); }
  // An invalid `bar` colour means no bar is drawn; the reply banner uses it that way.
  void setLook(const QColor& ground, const QColor& bar) {
    m_ground = ground;
    m_bar = bar;
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_ground);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    if (m_bar.isValid()) {
      p.setBrush(m_bar);
      // The bar is 4 wide and stands 10 from the leading edge: in a right-to-left banner 300 wide
      // it starts at 286 and ends at 290.
      const qreal x = layoutDirection() == Qt::RightToLeft ? width() - 14 : 10;
      p.drawRoundedRect(QRectF(x, 8, 4, height() - 16), 2, 2);
    }
  }

private:
  QColor m_ground, m_bar;
};

// Plain text, because these labels show what people wrote and markup in it must appear as typed.
// The ignored width keeps a long message from widening the whole pane.
QLabel* bannerLabel(const char* key, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(key));
  label->setTextFormat(Qt::PlainText);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

// Cuts to the width the label has at this moment, with a floor of 40 for one that has hardly any
// width yet. The uncut text stays in the tooltip and in the "fullText" property.
void elide(QLabel* label, const QString& text) {
  label->setToolTip(text);
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(40, label->width())));
  label->setProperty("fullText", text);
}

}  // namespace

DmComposerPane::DmComposerPane(DmSendController& send, DmVoiceSender& voice, QWidget* parent)
    : QWidget(parent), m_send(send), m_voice(voice) {
  setObjectName(QStringLiteral("composer"));
  // A message floats above the composer, not over what is being written.
  HalvixSnackbar::keepClearOf(this);
  m_schedulePrompts = DmSchedulePrompts::dialogs(this);
  // The widgets have to exist before the connections below, whose handlers use the field and the
  // banners without checking them.
  build();
  connect(&m_send, &DmSendController::composerChanged, this, &DmComposerPane::refresh);
  connect(&m_send, &DmSendController::focusRequested, this, [this] { m_input->setFocus(); });
  connect(&holdRecordController(), &ChangeNotifier::changed, this, [this] { refresh(); });
  HalvixContext::onThemeChanged(this, [this] { restyle(); });
  // The pane never outlives the conversation's controllers: when either goes
  // first, it stops taking events at once and goes too.
  connect(&m_send, &QObject::destroyed, this, [this] { detach(); });
  // By the time destroyed() is emitted the controller's own part is gone, so the handler must not
  // call it.
  connect(&m_voice, &QObject::destroyed, this, [this] { detach(); });
  refresh();
}

// Both controllers may go, so a second call returns at once. The filter comes off before hide(),
// because hiding a focused field sends a focus-out that would otherwise reach the send controller.
// Deletion is deferred, and m_detached covers the time until it happens.
void DmComposerPane::detach() {
  if (m_detached) return;
  m_detached = true;
  m_input->removeEventFilter(this);
  disconnect(&holdRecordController(), nullptr, this, nullptr);
  hide();
  deleteLater();
}

DmComposerPane::~DmComposerPane() {
  // The overlay shows the session that the recording's end lets go of.
  hideVideoNoteOverlay();
  disposeRecording();
}

const AppLocalizations& DmComposerPane::texts() const { return AppLocalizationScope::instance().current(); }

void DmComposerPane::showNotice(const QString& text) { MessageService::show(text); }

void DmComposerPane::sendVoiceNote(const QString& path) {
  // Read before cancelReply(), which ends the reply that this reference is taken from.
  const QVariant reply = m_send.replyReference();
  m_send.cancelReply();
  fireAndForget(m_voice.sendVoiceNote(path, reply), QStringLiteral("composer.voice"));
}

// Carries no reply reference and leaves a pending reply as it is, unlike a voice note.
void DmComposerPane::sendVideoNote(const QString& path) {
  fireAndForget(m_voice.sendVideoNote(path), QStringLiteral("composer.video"));
}

void DmComposerPane::showVideoNoteOverlay(RoundVideoNoteSession& session) {
  // Clears an earlier overlay first, so two never lie on top of each other. If there is no layer
  // to draw on, the pane is left with none.
  hideVideoNoteOverlay();
  // On the window's pointer-transparent layer, under the record circle: the
  // finger holding the button keeps its gesture.
  RecordOverlayLayer* layer = RecordOverlayLayer::of(this);
  if (!layer) return;
  auto* overlay = new RoundVideoNoteOverlay(session, 0.2, layer);
  overlay->setObjectName(QStringLiteral("composer-video-note-overlay"));
  overlay->setGeometry(layer->rect());
  // Put beneath the layer's other children.
  overlay->lower();
  overlay->show();
  m_videoNoteOverlay = overlay;
}

// Deleting null does nothing, so this may be called when no overlay is up.
void DmComposerPane::hideVideoNoteOverlay() { delete m_videoNoteOverlay.data(); }

// The path is taken by value, so it stays valid while the coroutine waits for the user. A review
// function, when one is set, replaces the sheet entirely.
QCoro::Task<VoiceNoteReviewOutcome> DmComposerPane::reviewVoiceNote(QString path) {
  if (m_review) co_return co_await m_review(path);
  // The sheet's send button names the person the note goes to.
  const std::optional<QString> peer = m_send.openPeer();
  // Left empty when no peer is open or no name lookup has been set.
  const QString name = peer && m_nameOf ? m_nameOf(*peer).trimmed() : QString();
  co_return co_await reviewVoiceNoteInSheet(this, path, name);
}

// A text of exactly bannerPreviewChars is shown whole; one character more and it is cut to that
// length with three dots added.
QString DmComposerPane::editPreview(const QString& original) {
  return original.size() > bannerPreviewChars ? original.left(bannerPreviewChars) + QStringLiteral("...") : original;
}

// Stacks the edit banner, the reply banner, the format slot and the input row, in that order.
// Field, record bar and all trailing buttons are created once and share the row; refresh() decides
// which of them show.
void DmComposerPane::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 10);
  column->setSpacing(8);

  auto* edit = new BannerFrame("composer-edit-banner", this);
  auto* editRow = new QHBoxLayout(edit);
  // Room for the bar on either side, whichever way the banner reads.
  editRow->setContentsMargins(24, 8, 24, 8);
  auto* editTexts = new QVBoxLayout;
  editTexts->setSpacing(2);
  m_editTitle = bannerLabel("composer-edit-title", edit);
  m_editText = bannerLabel("composer-edit-text", edit);
  editTexts->addWidget(m_editTitle);
  editTexts->addWidget(m_editText);
  editRow->addLayout(editTexts, 1);
  auto* editClose = new ComposerButton(ComposerButton::Look::close, "composer-edit-cancel", edit);
  connect(editClose, &QAbstractButton::clicked, this, [this] { m_send.cancelEdit(); });
  editRow->addWidget(editClose, 0, Qt::AlignVCenter);
  m_editBanner = edit;
  column->addWidget(edit);

  auto* reply = new BannerFrame("composer-reply-banner", this);
  auto* replyRow = new QHBoxLayout(reply);
  replyRow->setContentsMargins(14, 8, 8, 8);
  auto* replyTexts = new QVBoxLayout;
  replyTexts->setSpacing(2);
  m_replyTitle = bannerLabel("composer-reply-title", reply);
  m_replyText = bannerLabel("composer-reply-text", reply);
  replyTexts->addWidget(m_replyTitle);
  replyTexts->addWidget(m_replyText);
  replyRow->addLayout(replyTexts, 1);
  auto* replyClose = new ComposerButton(ComposerButton::Look::close, "composer-reply-cancel", reply);
  connect(replyClose, &QAbstractButton::clicked, this, [this] { m_send.cancelReply(); });
  replyRow->addWidget(replyClose, 0, Qt::AlignVCenter);
  m_replyBanner = reply;
  column->addWidget(reply);

  m_formatSlot = new QWidget(this);
  m_formatSlot->setObjectName(QStringLiteral("composer-format-slot"));
  auto* slotLayout = new QVBoxLayout(m_formatSlot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  m_formatSlot->hide();
  column->addWidget(m_formatSlot);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* attach = new ComposerButton(ComposerButton::Look::attach, "composer-attach", this);
  connect(attach, &QAbstractButton::clicked, this, &DmComposerPane::attachRequested);
  m_attach = attach;
  row->addWidget(attach, 0, Qt::AlignBottom);

  m_input = new QPlainTextEdit(this);
  // Giving the pane the focus puts the caret in the field.
  setFocusProxy(m_input);
  m_input->setObjectName(QStringLiteral("composer-input"));
  // Tab moves on to the next control instead of typing a tab character, which the focus chain set
  // up below relies on.
  m_input->setTabChangesFocus(true);
  m_input->setFrameShape(QFrame::NoFrame);
  m_input->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_input->document()->setDocumentMargin(0);
  m_input->installEventFilter(this);
  AutoDirectionInput::attach(m_input);
  // The height follows any change, but the text is passed on only if it was typed: while refresh()
  // writes the controller's own text into the field, m_syncing stops it from being sent straight
  // back.
  connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
    fitHeight();
    if (!m_syncing) m_send.setText(m_input->toPlainText());
  });
  row->addWidget(m_input, 1, Qt::AlignBottom);

  m_recordBar = new RecordComposerBar(holdRecordController(), this);
  m_recordBar->setObjectName(QStringLiteral("composer-record-panel"));
  row->addWidget(m_recordBar, 1);

  auto* sendButton = new ComposerButton(ComposerButton::Look::send, "composer-send", this);
  // A tap sends; a long press outside an edit schedules.
  auto* hold = new QTimer(sendButton);
  hold->setSingleShot(true);
  hold->setInterval(kLongPressMs);
  // Shared by the handlers below to tell a tap from a hold. A press clears it and the timer sets
  // it after 500 ms. Qt emits released() before clicked(): letting go at 300 ms stops the timer
  // and the click sends, while at 700 ms the flag is already set and the click is ignored.
  auto longPressed = std::make_shared<bool>(false);
  connect(sendButton, &QAbstractButton::pressed, this, [hold, longPressed] {
    *longPressed = false;
    hold->start();
  });
  connect(hold, &QTimer::timeout, this, [this, longPressed] {
    *longPressed = true;
    if (m_send.isEditing()) return;
    emit scheduleRequested();
    fireAndForget(scheduleQuietly(dmScheduleComposerText(m_send, m_schedulePrompts)), QStringLiteral("composer.schedule"));
  });
  connect(sendButton, &QAbstractButton::released, this, [hold] { hold->stop(); });
  connect(sendButton, &QAbstractButton::clicked, this, [this, longPressed] {
    if (*longPressed) return;
    // The keyboard goes on in the field, ready for the next message.
    if (m_input->isVisible()) m_input->setFocus(Qt::OtherFocusReason);
    fireAndForget(m_send.send(), QStringLiteral("composer.send"));
  });
  m_sendButton = sendButton;
  row->addWidget(sendButton, 0, Qt::AlignBottom);
  m_mic = new HoldToRecordButton(holdRecordController(), this);
  m_mic->setObjectName(QStringLiteral("composer-mic"));
  row->addWidget(m_mic, 0, Qt::AlignBottom);
  m_locked = new QWidget(this);
  m_locked->setObjectName(QStringLiteral("composer-locked"));
  // As big as the record button with its mode glyph, so the composer keeps
  // its height (and the thread its place) when a recording locks.
  m_locked->setFixedSize(m_mic->size());
  row->addWidget(m_locked, 0, Qt::AlignBottom);
  column->addLayout(row);
  // Bold, italic and the rest grow out of the field while text is selected in it.
  setFormatBar(new ComposerFormatBar(m_input));
  // The field stands in for the pane, so Tab comes to it first: attach
  // follows it (ahead of it, Tab would pass it by), then send and record.
  HalvixFocus::chain({m_input, m_attach, m_sendButton, m_mic});
  // An empty field counts as one line, so the composer has its resting height from the start.
  fitHeight();
}

// Swaps the bar and hides the slot when given null. The layout makes the slot the new bar's
// parent, so the slot owns it, and the bar it replaces is deleted.
void DmComposerPane::setFormatBar(QWidget* bar) {
  auto* slotLayout = static_cast<QVBoxLayout*>(m_formatSlot->layout());
  while (QLayoutItem* item = slotLayout->takeAt(0)) {
    // Deferred, in case the old bar is still handling an event. The layout item belongs to the
    // caller after takeAt() and is deleted by hand.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  if (bar) slotLayout->addWidget(bar);
  m_formatSlot->setVisible(bar != nullptr);
}

void DmComposerPane::followRecordingSeconds(bool recording) {
  if (!recording) {
    m_recordingTicks.cancel();
    return;
  }
  // refresh() calls this on each change during a recording; without this check the count would
  // start again from 0 each time.
  if (m_recordingTicks.isActive()) return;
  m_recordingSeconds = 0;
  m_recordingTicks = Clock::instance().startTimer(Millis(1000), true, this, [this] {
    ++m_recordingSeconds;
    // Speaks at 5, 10, 15 seconds and so on; a notice every second would talk over itself.
    if (m_recordingSeconds % 5 == 0) announce(texts().text(tx::msgRecordingSeconds, m_recordingSeconds));
  });
}

void DmComposerPane::announce(const QString& text) {
  // A screen reader reads a changed name raised as an alert.
  QWidget* where = m_recordBar ? static_cast<QWidget*>(m_recordBar) : this;
  where->setAccessibleName(text);
  QAccessibleEvent event(where, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

// Counts lines as laid out, so wrapped ones are included: three paragraphs of which one wraps once
// make 4. A paragraph without a layout yet counts as one, and the sum is held between 1 and
// maxLines.
int DmComposerPane::visibleLines() const {
  int lines = 0;
  for (QTextBlock block = m_input->document()->begin(); block.isValid(); block = block.next())
    lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
  return std::clamp(lines, 1, maxLines);
}

void DmComposerPane::fitHeight() {
  const int line = m_input->fontMetrics().lineSpacing();
  const int lines = visibleLines();
  // Beyond five lines the field scrolls; below, its text always fits.
  m_input->setVerticalScrollBarPolicy(lines < maxLines ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  // The 2 * 12 matches the 12px vertical padding in restyle()'s style sheet, so the two have to
  // change together. With a line spacing of 18, two lines give 36 + 24 + 4 = 64.
  m_input->setFixedHeight(lines * line + 2 * 12 + 4);
}

void DmComposerPane::insertNewline() {
  // Replaces a selection, and leaves the caret after the break.
  m_input->textCursor().insertText(QStringLiteral("\n"));
}

bool DmComposerPane::eventFilter(QObject* watched, QEvent* event) {
  // The controller may be gone already, and the code below calls it.
  if (m_detached) return QWidget::eventFilter(watched, event);
  if (watched == m_input && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Tested before plain Enter, which would otherwise send. Returning true in these branches
    // keeps the key from the field, so no line break is added to a message being sent.
    if (enter && (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
      insertNewline();
      return true;
    }
    if (enter) {
      fireAndForget(m_send.send(), QStringLiteral("composer.send"));
      return true;
    }
    // Escape is taken only during an edit; at other times it goes on to the field as usual.
    if (key->key() == Qt::Key_Escape && m_send.isEditing()) {
      m_send.cancelEdit();
      return true;
    }
  }
  // The controller is told, but the event isn't consumed, because the field needs it too.
  if (watched == m_input && event->type() == QEvent::FocusOut) m_send.focusLost();
  // The application's style may give the field another font once it is polished.
  if (watched == m_input && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
                             event->type() == QEvent::Polish))
    fitHeight();
  return QWidget::eventFilter(watched, event);
}

void DmComposerPane::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Texts and accessible names are set in refresh() and not at construction, so running it again
  // is what translates them.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) refresh();
}

void DmComposerPane::restyle() {
  const HalvixColors c = HalvixContext::hv(this);
  const QColor ground = c.surfaceAlt;
  QColor replyGround = c.surface;
  replyGround.setAlphaF(c.isDark() ? 0.9 : 0.85);
  // The banners are held as plain widgets; the casts are right because build() makes both as
  // BannerFrame.
  static_cast<BannerFrame*>(m_replyBanner)->setLook(replyGround, QColor());
  static_cast<BannerFrame*>(m_editBanner)->setLook(c.isDark() ? QColor(0x3a, 0x3d, 0x44) : QColor(0xec, 0xee, 0xf1), c.primary);
  const QFont bold = HalvixPaint::font(HalvixFonts::inter(), 600, 14);
  const QFont body = HalvixPaint::font(HalvixFonts::inter(), 400, 13);
  for (QLabel* l : {m_editTitle, m_replyTitle}) l->setFont(bold);
  for (QLabel* l : {m_editText, m_replyText}) l->setFont(body);
  const auto colour = [](QLabel* l, const QColor& color) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
  };
  colour(m_editTitle, c.primary);
  colour(m_replyTitle, c.text);
  colour(m_editText, c.textMuted);
  colour(m_replyText, c.textMuted);
  // A new font changes the line spacing, which is why fitHeight() is called again at the end.
  m_input->setFont(HalvixPaint::font(HalvixFonts::inter(), 400, 15));
  m_input->setStyleSheet(QStringLiteral("QPlainTextEdit#composer-input { background: %1; color: %2; border: none;"
                                        " border-radius: 20px; padding: 12px 14px; }")
                             .arg(c.surfaceAlt.name(QColor::HexArgb), c.text.name()));
  Q_UNUSED(ground);
  fitHeight();
  update();
}

// Brings every part in line with the two controllers. It can run at any time and as often as
// needed, since it sets states and doesn't toggle them.
void DmComposerPane::refresh() {
  if (m_detached) return;
  const AppLocalizations& t = texts();
  // Written only when the texts differ, because setPlainText() drops the undo history and moves
  // the caret. While the user types the two agree and the caret stays put.
  if (m_input->toPlainText() != m_send.text()) {
    m_syncing = true;
    m_input->setPlainText(m_send.text());
    m_input->moveCursor(QTextCursor::End);
    m_syncing = false;
  }
  m_input->setPlaceholderText(t.text(tx::msgTypeMessageHint));
  m_input->setAccessibleName(t.text(tx::msgTypeMessageHint));
  m_attach->setAccessibleName(t.text(tx::settingsAiChatComposerAttach));
  m_sendButton->setAccessibleName(t.text(tx::msgSendButton));
  const bool editing = m_send.isEditing();
  m_editBanner->setVisible(editing);
  if (editing) {
    m_editTitle->setText(t.text(tx::msgEditMessageBanner));
    // Shortened twice: first to a number of characters, then to the pixels the label has.
    elide(m_editText, editPreview(m_send.editingOriginalText()));
    findChild<QWidget*>(QStringLiteral("composer-edit-cancel"))->setToolTip(t.text(tx::msgCancelEdit));
  }
  const auto reply = m_send.replyTo();
  m_replyBanner->setVisible(reply.has_value());
  if (reply) {
    const QString from = DmRow::text(reply->value(QStringLiteral("from")));
    // Shows the looked-up name, then the sender value itself, then a general word when the message
    // names no sender.
    QString name = m_nameOf ? m_nameOf(from) : QString();
    if (name.isEmpty()) name = from.isEmpty() ? t.text(tx::msgUserFallback) : from;
    elide(m_replyTitle, t.text(tx::msgReplyingTo, name));
    QString preview = DmRow::text(reply->value(QStringLiteral("body")));
    // A message without a body, such as a media message, is described by its kind, or by a general
    // word if the kind has none.
    if (preview.isEmpty()) preview = messageKindWords(MessageRow::kind(*reply), t).value_or(t.text(tx::msgMessageFallback));
    elide(m_replyText, preview);
    findChild<QWidget*>(QStringLiteral("composer-reply-cancel"))->setToolTip(t.text(tx::msgCancelReply));
  }

  HoldToRecordController& rec = holdRecordController();
  // Seconds are counted for voice recordings; any other state cancels the count.
  followRecordingSeconds(rec.isRecording() && rec.mode() == HoldToRecordMode::voice);
  const bool recordPanel = rec.showsRecordPanel();
  m_attach->setVisible(!editing && !recordPanel);
  // Field and record bar take turns in the same place, so exactly one of them is visible.
  m_input->setVisible(!recordPanel);
  m_recordBar->setVisible(recordPanel);
  static_cast<ComposerButton*>(m_sendButton)->setEditing(editing);
  // Text comes first: with something typed the send button shows even if a recording is locked.
  // Without text a locked recording gets the blank placeholder, and otherwise the record button
  // shows.
  QWidget* right = m_send.hasText() ? m_sendButton : rec.isLocked() ? m_locked : static_cast<QWidget*>(m_mic);
  for (QWidget* w : {m_sendButton, static_cast<QWidget*>(m_mic), m_locked}) w->setVisible(w == right);
  if (right != m_shown) {
    // The incoming button fades and grows in; the keys tell them apart.
    if (m_shown && isVisible()) {
      auto* effect = new QGraphicsOpacityEffect(right);
      // The button takes ownership of the effect and drops one it already had.
      right->setGraphicsEffect(effect);
      auto* fade = new QPropertyAnimation(effect, "opacity", right);
      fade->setDuration(kCrossFadeMs);
      fade->setStartValue(0.0);
      fade->setEndValue(1.0);
      fade->setEasingCurve(QEasingCurve::OutCubic);
      // Removing the effect also deletes it, and the button paints directly again instead of
      // through an offscreen picture.
      connect(fade, &QPropertyAnimation::finished, right, [right] { right->setGraphicsEffect(nullptr); });
      fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Set even when nothing was animated, so the first button shown, or one changed while the pane
    // is hidden, just appears and doesn't fade in later.
    m_shown = right;
  }
}
