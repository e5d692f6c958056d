/*
 * Builds and runs the message composer. The owner pushes state in through the setters, and the
 * flags for enabled, can-send and live-available meet in apply(), which decides what the field and
 * the two round buttons show. What the user does goes out through the callbacks in m_actions, each
 * tested before it is called. Nothing is sent, cleared or removed here: the view changes when the
 * owner calls a setter again. Attachments become chips in rebuildChips(), their decoded thumbnails
 * kept in m_thumbs between rebuilds. restyle(), retranslate() and apply() touch the child widgets,
 * so they may run only after the constructor has made them.
 */
#include "core/widgets/ai/ai_chat_composer.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_tokens.h"
#include "core/design_system/widgets/auto_direction_input.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// One count for all composers in the process. Returning the static by reference lets
// thumbnailFor() raise it and thumbnailsDecoded() read it.
int& decodedThumbnails() {
  static int count = 0;
  return count;
}

// Sizes in pixels. kComposerRound gives a round button its fixed size and mask here and its radius
// and size limits in restyle(); these must agree, or the circle is cut.
constexpr int kComposerRound = 44;
constexpr int kComposerThumb = 40;

// The mask limits the button to the circle, so a click in a corner of its square misses it. The
// key becomes the object name, which restyle() uses as the style selector.
QPushButton* composerCircle(const QString& key, const QString& glyph) {
  auto* b = new QPushButton(glyph);
  b->setObjectName(key);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::TabFocus);
  b->setFixedSize(kComposerRound, kComposerRound);
  b->setMask(QRegion(0, 0, kComposerRound, kComposerRound, QRegion::Ellipse));
  return b;
}

// A 40 px square picture with rounded corners, cropped to fill.
QPixmap roundedThumb(const QImage& image) {
  // Scaled until the shorter side is 40, then centred so that the overflow falls outside. A 200 x
  // 100 picture becomes 80 x 40 and is drawn at x = (40 - 80) / 2 = -20, losing 20 px on each
  // side.
  const QImage filled =
      image.scaled(kComposerThumb, kComposerThumb, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QPixmap out(kComposerThumb, kComposerThumb);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, kComposerThumb, kComposerThumb), 8, 8);
  p.setClipPath(clip);
  p.drawImage(QPoint((kComposerThumb - filled.width()) / 2, (kComposerThumb - filled.height()) / 2), filled);
  return out;
}

// Stands in for a file, and for a picture that has no bytes or does not decode; `picture` only
// picks the glyph. It is drawn anew for each chip and not cached, so its colours are those of the
// theme passed in.
QPixmap placeholderThumb(bool picture, const HalvixColors& c) {
  QPixmap out(kComposerThumb, kComposerThumb);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(c.primarySoft);
  p.drawRoundedRect(QRectF(0, 0, kComposerThumb, kComposerThumb), 8, 8);
  QFont f = p.font();
  f.setPixelSize(20);
  p.setFont(f);
  p.setPen(c.primary);
  p.drawText(QRect(0, 0, kComposerThumb, kComposerThumb), Qt::AlignCenter, picture ? QStringLiteral("🖼") : QStringLiteral("📄"));
  return out;
}

}  // namespace

// Counts attempts: a picture that fails to decode is counted, and so is one decoded again after a
// theme change has emptied the cache.
int AiChatComposer::thumbnailsDecoded() { return decodedThumbnails(); }

AiChatComposer::AiChatComposer(AiChatComposerActions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  setObjectName(QStringLiteral("ai-chat-composer"));
  // A message floats above the composer, not over what is being written.
  HalvixSnackbar::keepClearOf(this);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 12);
  column->setSpacing(6);

  m_strip = new QScrollArea;
  m_strip->setObjectName(QStringLiteral("ai-composer-attachments"));
  m_strip->setFrameShape(QFrame::NoFrame);
  m_strip->setWidgetResizable(true);
  m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Room for a thumbnail, the chip's 6 px margins above and below it, and 4 px more: 40 + 12 + 4 =
  // 56.
  m_strip->setFixedHeight(kComposerThumb + 2 * 6 + 4);
  m_chips = new QWidget;
  m_chipLayout = new QHBoxLayout(m_chips);
  m_chipLayout->setContentsMargins(0, 0, 0, 0);
  m_chipLayout->setSpacing(6);
  m_strip->setWidget(m_chips);
  m_strip->hide();
  column->addWidget(m_strip);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  m_box = new QFrame;
  m_box->setObjectName(QStringLiteral("ai-composer-box"));
  auto* inBox = new QHBoxLayout(m_box);
  inBox->setContentsMargins(6, 4, 10, 4);
  inBox->setSpacing(2);
  m_menu = new QToolButton;
  m_menu->setObjectName(QStringLiteral("ai-composer-menu"));
  m_menu->setText(QStringLiteral("＋"));
  m_menu->setAutoRaise(true);
  m_menu->setCursor(Qt::PointingHandCursor);
  connect(m_menu, &QToolButton::clicked, this, [this] { fireAndForget(openMenu(), QStringLiteral("ai_chat.composer_menu")); });
  m_input = new QPlainTextEdit;
  m_input->setObjectName(QStringLiteral("ai-chat-input"));
  m_input->setTabChangesFocus(true);
  m_input->setFrameShape(QFrame::NoFrame);
  m_input->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_input->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_input->installEventFilter(this);
  m_direction = AutoDirectionInput::attach(m_input);
  // This fires for setText() as well. The height has to follow either way, but m_setting keeps the
  // owner from being told of text it has just set itself.
  connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
    fitHeight();
    if (!m_setting && m_actions.textChanged) m_actions.textChanged(m_input->toPlainText());
  });
  inBox->addWidget(m_menu, 0, Qt::AlignBottom);
  inBox->addWidget(m_input, 1);
  m_send = composerCircle(QStringLiteral("ai-composer-send"), QStringLiteral("↑"));
  connect(m_send, &QPushButton::clicked, this, [this] {
    // The click is checked against the same flags that show the button. Focus moves before send()
    // because the owner may answer with setCanSend(false), which hides this button while it would
    // still hold the focus.
    if (!m_enabled || !m_canSend || !m_actions.send) return;
    // The keyboard goes on in the field, ready for the next message.
    m_input->setFocus(Qt::OtherFocusReason);
    m_actions.send();
  });
  m_live = composerCircle(QStringLiteral("ai-composer-conversation"), QStringLiteral("〰"));
  connect(m_live, &QPushButton::clicked, this, [this] {
    if (m_enabled && m_actions.liveConversation) m_actions.liveConversation();
  });
  row->addWidget(m_box, 1);
  row->addWidget(m_send, 0, Qt::AlignBottom);
  row->addWidget(m_live, 0, Qt::AlignBottom);
  column->addLayout(row);

  // Chips carry their colours in style sheets written when they are built, so a new theme needs
  // new chips, not just restyle(). With m_thumbs cleared first, the rebuild decodes the pictures
  // again.
  HalvixContext::onThemeChanged(this, [this] {
    restyle();
    m_thumbs.clear();
    rebuildChips();
  });
  restyle();
  retranslate();
  fitHeight();
  apply();
}

// Equal text returns early, so an owner that echoes back what textChanged reported does not throw
// the caret to the end in the middle of typing. The flag needs to be up only around
// setPlainText(), which emits textChanged before it returns.
void AiChatComposer::setText(const QString& text) {
  if (m_input->toPlainText() == text) return;
  m_setting = true;
  m_input->setPlainText(text);
  m_setting = false;
  QTextCursor cursor = m_input->textCursor();
  cursor.movePosition(QTextCursor::End);
  m_input->setTextCursor(cursor);
}

QString AiChatComposer::text() const { return m_input->toPlainText(); }

void AiChatComposer::setCanSend(bool canSend) {
  if (canSend == m_canSend) return;
  m_canSend = canSend;
  apply();
}

void AiChatComposer::setComposerEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  apply();
}

// Empty strings are stored as they are and resolved in apply(), so the composer's own hints follow
// a change of language.
void AiChatComposer::setHints(const QString& hint, const QString& disabledHint) {
  m_hint = hint;
  m_disabledHint = disabledHint;
  apply();
}

// Only stored: buildMenu() reads it the next time the menu opens, and a sheet already open keeps
// its old label.
void AiChatComposer::setModelLabel(const QString& label) { m_modelLabel = label; }

void AiChatComposer::setLiveAvailable(bool available) {
  if (available == m_liveAvailable) return;
  m_liveAvailable = available;
  apply();
}

// Does nothing when the list is unchanged, so chips are not rebuilt on every update from the
// owner. Bytes are compared by buffer address, not content, which is cheap for large pictures:
// equal bytes in another buffer count as a change. The new list is stored before the thumbnails
// are sorted out, as the cache keys are the addresses of buffers that m_attachments holds.
void AiChatComposer::setAttachments(const QList<ComposerAttachment>& attachments) {
  bool same = attachments.size() == m_attachments.size();
  for (qsizetype i = 0; same && i < attachments.size(); ++i) {
    const ComposerAttachment& a = attachments[i];
    const ComposerAttachment& b = m_attachments[i];
    same = a.name == b.name && a.sizeBytes == b.sizeBytes && a.isImage == b.isImage &&
           a.bytes.has_value() == b.bytes.has_value() && (!a.bytes || a.bytes->constData() == b.bytes->constData());
  }
  if (same) return;
  m_attachments = attachments;
  // Only the pictures still pending keep their thumbnails.
  QHash<const char*, QPixmap> kept;
  for (const ComposerAttachment& a : m_attachments)
    if (a.bytes && m_thumbs.contains(a.bytes->constData())) kept.insert(a.bytes->constData(), m_thumbs.value(a.bytes->constData()));
  m_thumbs = std::move(kept);
  rebuildChips();
}

// Returns a null pixmap when there is nothing to draw, and rebuildChips() then uses the
// placeholder. Files and pictures without bytes leave before the cache; a picture that fails to
// decode is cached as null, so later rebuilds do not try it again.
QPixmap AiChatComposer::thumbnailFor(const ComposerAttachment& a) {
  if (!a.isImage || !a.bytes || a.bytes->isEmpty()) return {};
  const char* key = a.bytes->constData();
  if (const auto it = m_thumbs.constFind(key); it != m_thumbs.constEnd()) return *it;
  ++decodedThumbnails();
  QImage image;
  const QPixmap thumb = image.loadFromData(*a.bytes) ? roundedThumb(image) : QPixmap();
  m_thumbs.insert(key, thumb);
  return thumb;
}

// Starts from an empty row each time, because object names and remove buttons carry the chip's
// index. After the first of three attachments goes, the old chip 1 must become chip 0.
void AiChatComposer::rebuildChips() {
  // takeAt() hands the layout item over to us, and the item does not own its widget, so both are
  // deleted. The closing stretch has no widget, and deleting null does nothing.
  while (QLayoutItem* item = m_chipLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  for (int i = 0; i < m_attachments.size(); ++i) {
    const ComposerAttachment& a = m_attachments[i];
    auto* chip = new QFrame;
    chip->setObjectName(QStringLiteral("ai-composer-chip-%1").arg(i));
    chip->setMaximumWidth(chipMaxWidth);
    chip->setStyleSheet(QStringLiteral("#ai-composer-chip-%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(i)
                            .arg(c.surfaceAlt.name(), c.border.name()));
    auto* line = new QHBoxLayout(chip);
    line->setContentsMargins(6, 6, 4, 6);
    line->setSpacing(8);
    auto* thumb = new QLabel;
    thumb->setObjectName(QStringLiteral("ai-composer-thumb"));
    thumb->setFixedSize(kComposerThumb, kComposerThumb);
    const QPixmap picture = thumbnailFor(a);
    thumb->setPixmap(picture.isNull() ? placeholderThumb(a.isImage, c) : picture);
    thumb->setProperty("placeholder", picture.isNull());
    line->addWidget(thumb);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new QLabel;
    name->setObjectName(QStringLiteral("ai-composer-chip-name"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; border: none; background: transparent;").arg(c.text.name()));
    // The name is cut to 220 - 40 - 50 = 130 px, which leaves room for the thumbnail, margins and
    // close button. The tooltip keeps it whole.
    name->setText(QFontMetrics(name->font()).elidedText(a.name, Qt::ElideRight, chipMaxWidth - kComposerThumb - 50));
    name->setToolTip(a.name);
    texts->addWidget(name);
    const QString size = a.sizeLabel();
    if (!size.isEmpty()) {
      auto* sizeLine = new QLabel(size);
      sizeLine->setObjectName(QStringLiteral("ai-composer-chip-size"));
      sizeLine->setTextFormat(Qt::PlainText);
      sizeLine->setStyleSheet(
          QStringLiteral("color: %1; font-size: 11px; border: none; background: transparent;").arg(c.textMuted.name()));
      texts->addWidget(sizeLine);
    }
    line->addLayout(texts, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("ai-composer-remove-%1").arg(i));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(t.text(tx::commonDelete));
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 12px; border: none; }").arg(c.textMuted.name()));
    // The index is captured by value and stays right because a changed list rebuilds all chips.
    // The chip itself goes only when the owner calls setAttachments().
    connect(close, &QToolButton::clicked, this, [this, i] {
      if (m_actions.removeAttachment) m_actions.removeAttachment(i);
    });
    line->addWidget(close, 0, Qt::AlignTop);
    m_chipLayout->addWidget(chip);
  }
  m_chipLayout->addStretch();
  m_strip->setVisible(!m_attachments.isEmpty());
}

void AiChatComposer::focusInput() { m_input->setFocus(); }

// Makes the sheet's content from the state at this moment. A row does not act itself: it closes
// the sheet with a result string, and openMenu() acts on that string, so the two must use the same
// words.
QWidget* AiChatComposer::buildMenu(const HalvixOverlayPresenter::Close& close) const {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("ai-composer-menu-sheet"));
  auto* rows = new QVBoxLayout(panel);
  rows->setContentsMargins(0, 4, 0, 12);
  rows->setSpacing(0);
  const auto addRow = [&](const QString& key, const QString& glyph, const QString& label, bool enabled,
                          const QString& result) {
    auto* row = new QPushButton(glyph + QStringLiteral("   ") + label);
    row->setObjectName(key);
    row->setEnabled(enabled);
    row->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    row->setStyleSheet(QStringLiteral("#%4 { text-align: left; background: transparent; border: none; border-radius: 10px;"
                                      " padding: 12px 16px; color: %1; font-size: 15px; } #%4:hover { background: %2; }"
                                      " #%4:disabled { color: %3; }")
                           .arg(c.text.name(), c.primarySoft.name(QColor::HexArgb), c.textMuted.name(), key));
    // `close` and `result` are copied, since the click comes long after this function and its
    // references are gone.
    connect(row, &QPushButton::clicked, panel, [close, result] { close(result); });
    rows->addWidget(row);
  };
  addRow(QStringLiteral("ai-composer-menu-attach"), QStringLiteral("📎"), t.text(tx::settingsAiChatComposerAttach), m_enabled,
         QStringLiteral("attach"));
  const QString model = m_modelLabel.trimmed();
  addRow(QStringLiteral("ai-composer-menu-model"), QStringLiteral("✨"),
         model.isEmpty() ? t.text(tx::settingsAiChatComposerChooseModel) : t.text(tx::settingsAiChatComposerModelLabel, model), true,
         QStringLiteral("model"));
  rows->addSpacing(8);
  return panel;
}

// The sheet may stay open for as long as the user likes, and the composer may be destroyed
// meanwhile. After co_await, members are therefore reached only through `self`, once it is known
// to be alive; the builder makes the same check and gives an empty widget otherwise.
QCoro::Task<> AiChatComposer::openMenu() {
  QPointer<AiChatComposer> self(this);
  const HalvixBottomSheet::ContentBuilder build = [self](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return self ? self->buildMenu(close) : new QWidget;
  };
  const std::optional<QString> chosen = co_await HalvixBottomSheet::show<QString>(this, build, QString());
  if (!self || !chosen) co_return;
  // m_enabled is tested again because it may have changed while the sheet was open. Choosing a
  // model stays possible in a disabled composer.
  if (*chosen == u"attach" && self->m_enabled && self->m_actions.attach) self->m_actions.attach();
  else if (*chosen == u"model" && self->m_actions.chooseModel) self->m_actions.chooseModel();
}

// Brings the field and both buttons in line with the flags and hints. It can be called at any time
// and as often as needed, so setters only store their value and call it.
void AiChatComposer::apply() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_input->setEnabled(m_enabled);
  const QString hint = m_hint.isEmpty() ? t.text(tx::settingsAiChatComposerHint) : m_hint;
  const QString off = m_disabledHint.isEmpty() ? t.text(tx::settingsAiChatComposerOutOfCredits) : m_disabledHint;
  m_input->setPlaceholderText(m_enabled ? hint : off);
  m_input->setAccessibleName(hint);
  // Exactly one of the two circles is visible. Enabled with something to send shows the send
  // button; any other state shows the live one, which is dimmed when the composer is disabled or
  // no live conversation is available.
  const bool showSend = m_enabled && m_canSend;
  m_send->setVisible(showSend);
  m_live->setVisible(!showSend);
  const bool live = m_enabled && m_liveAvailable;
  // Dimmed by its style while off: an opacity effect on the masked circle
  // drew it out of its place in the window and cut it off.
  m_live->setEnabled(live);
}

// Counts lines as they are wrapped on screen, not just paragraphs: one long paragraph wrapped in
// three counts 3. A block that is empty or not laid out yet counts as 1, so the field never
// shrinks below one line.
void AiChatComposer::fitHeight() {
  const QFontMetrics fm(m_input->font());
  int lines = 0;
  for (QTextBlock b = m_input->document()->begin(); b.isValid(); b = b.next())
    lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  // Nine lines give the height of six; from there on the field scrolls.
  lines = std::clamp(lines, 1, maxLines);
  const QMargins m = m_input->contentsMargins();
  const int height = lines * fm.lineSpacing() + static_cast<int>(2 * m_input->document()->documentMargin()) +
                     m.top() + m.bottom() + 8;
  m_input->setFixedHeight(height);
}

// Rules name their widget by object name where they can, so a border or background does not spread
// to the children. The colours are written into the strings, which is why a theme change must run
// this again.
void AiChatComposer::restyle() {
  const HalvixColors c = hv(this);
  setStyleSheet(QStringLiteral("#ai-chat-composer { background: %1; border-top: 1px solid %2; }").arg(c.surface.name(), c.border.name()));
  m_box->setStyleSheet(QStringLiteral("#ai-composer-box { background: %1; border: 1px solid %2; border-radius: 16px; }")
                           .arg(c.surfaceAlt.name(), c.border.name()));
  m_menu->setStyleSheet(QStringLiteral("#ai-composer-menu { color: %1; font-size: 22px; border: none; background: transparent;"
                                       " padding: 2px 6px; } #ai-composer-menu:disabled { color: %2; }")
                            .arg(c.primary.name(), c.textMuted.name()));
  // Its size stated here too: the app's style gives every button a smaller
  // least height, which let the layout squeeze the circle out of its mask.
  const QString circle = QStringLiteral("#%4 { background: %1; color: %2; border: none; border-radius: %3px; padding: 0;"
                                        " font-size: 20px; font-weight: 700; min-width: %5px; max-width: %5px;"
                                        " min-height: %5px; max-height: %5px; }");
  // Each arg() call fills the lowest numbers still open: the two colours take %1 and %2, the
  // radius 44 / 2 = 22 takes %3, the object name %4 and the size %5. Changing the order of the
  // calls would put values in the wrong places.
  m_send->setStyleSheet(circle.arg(c.primary.name(), c.onPrimary.name()).arg(kComposerRound / 2).arg(m_send->objectName()).arg(kComposerRound));
  // Keeps 35 % of the colour's own alpha, so an opaque colour ends at 0.35. HexArgb is needed
  // because the plain name() leaves the alpha out.
  const auto dimmed = [](QColor colour) {
    colour.setAlphaF(colour.alphaF() * 0.35);
    return colour.name(QColor::HexArgb);
  };
  m_live->setStyleSheet(circle.arg(c.primary.name(), c.onPrimary.name()).arg(kComposerRound / 2).arg(m_live->objectName()).arg(kComposerRound) +
                        QStringLiteral(" #%1:disabled { background: %2; color: %3; }")
                            .arg(m_live->objectName(), dimmed(c.primary), dimmed(c.onPrimary)));
  m_strip->setStyleSheet(QStringLiteral("#ai-composer-attachments { background: transparent; border: none; }"));
  m_strip->viewport()->setAutoFillBackground(false);
  m_chips->setAutoFillBackground(false);
  m_input->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none; padding: 2px 4px; }"
                                        " QPlainTextEdit:disabled { color: %2; }")
                             .arg(c.text.name(), c.textMuted.name()));
}

// Ends in apply() because the placeholder and the field's accessible name are texts too, and which
// one shows depends on the flags.
void AiChatComposer::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_menu->setToolTip(t.text(tx::settingsAiChatComposerAttach));
  m_menu->setAccessibleName(t.text(tx::settingsAiChatComposerAttach));
  m_send->setToolTip(t.text(tx::settingsAiChatComposerSend));
  m_send->setAccessibleName(t.text(tx::settingsAiChatComposerSend));
  m_live->setToolTip(t.text(tx::aiChatLiveConversation));
  m_live->setAccessibleName(t.text(tx::aiChatLiveConversation));
  apply();
}

void AiChatComposer::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
  // An empty field follows the page's direction.
  if (event->type() == QEvent::LayoutDirectionChange && m_direction) m_direction->apply();
}

void AiChatComposer::insertNewline() {
  // The selection (or the caret) gives way to one line break, the caret right after it.
  QTextCursor cursor = m_input->textCursor();
  cursor.insertText(QStringLiteral("\n"));
  m_input->setTextCursor(cursor);
}

// Sees the field's events before the field does. Enter is taken over here; with other modifiers,
// such as Alt or Ctrl and Shift together, it goes on to the field.
bool AiChatComposer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_input && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter on the number pad carries the keypad modifier; without it both Enter keys compare as
      // plain.
      const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
      const QTextLayout* layout = m_input->textCursor().block().layout();
      const bool composing = layout && !layout->preeditAreaText().isEmpty();
      if (mods == Qt::NoModifier) {
        // While an input method composes, Enter is its own; nothing is sent.
        if (!composing && m_enabled && m_canSend && m_actions.send) m_actions.send();
        // The key is swallowed even when nothing was sent, so a plain Enter never leaves a line
        // break in the text.
        return true;
      }
      if (mods == Qt::ShiftModifier || mods == Qt::ControlModifier) {
        if (!composing) insertNewline();
        return true;
      }
    }
  }
  // A new width wraps the text differently. Setting the height causes another resize, but the
  // second pass finds the same height and the chain ends there.
  if (watched == m_input && event->type() == QEvent::Resize) fitHeight();
  return QWidget::eventFilter(watched, event);
}
