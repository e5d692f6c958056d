/*
 * Shows the items about to be sent and passes each action on to the controller, which holds the
 * items, the current index, the quality and the caption. The controller's changed signal runs
 * rebuild, which refreshes the texts, remakes the thumbnail strip and redraws the main picture. A
 * resize redraws the main picture alone, while a change of language or direction goes through
 * rebuild. Thumbnails are also drag handles: an event filter watches them, and the index where a
 * drag began is the only drag state kept here.
 */
#include "features/messages/presentation/screens/media_send_preview_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/auto_direction_input.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "l10n/keys/msg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const AppLocalizations& previewTexts() { return AppLocalizationScope::instance().current(); }

// Decoded at `width` pixels wide, never at full size.
QImage decodedAt(const QString& path, int width) {
  // A wide image is scaled while it is read. The extra 1 makes up for integer division, so that
  // the width sets the limit: 1000x333 at width 112 gives a box of 112x38 and a result of 112x37,
  // where a box of 112x37 would give 111x37. Narrower images keep their size, and an unreadable
  // file gives a null image.
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if (full.isValid() && full.width() > width) reader.setScaledSize(full.scaled(width, full.height() * width / full.width() + 1, Qt::KeepAspectRatio));
  return reader.read();
}

// An image comes here only from showPreview when its file can't be decoded, and then gets the
// document mark by the default case.
QString kindMark(ChatAttachmentKind kind) {
  switch (kind) {
    case ChatAttachmentKind::video: return QStringLiteral("🎬");
    case ChatAttachmentKind::audio: return QStringLiteral("🎵");
    default: return QStringLiteral("📄");
  }
}

QToolButton* whiteButton(const char* key, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(key));
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QToolButton { color: white; background: transparent; border: none; font-size: 13px; }"));
  return b;
}

}  // namespace

MediaSendPreviewScreen::MediaSendPreviewScreen(QList<MediaSendItem> items, MediaSendPreviewController::AddMore addMore,
                                               QString recipientName, QWidget* parent)
    : QWidget(parent), m_controller(std::move(items), std::move(addMore), std::move(recipientName)) {
  setObjectName(QStringLiteral("media-preview"));
  // The black page colour comes from the palette, and a child widget paints its Window colour only
  // with this flag set.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 8, 8);
  auto* cancel = whiteButton("media-preview-cancel", this);
  cancel->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::close, 22, Qt::white)));
  connect(cancel, &QToolButton::clicked, &m_controller, &MediaSendPreviewController::cancel);
  bar->addWidget(cancel);
  m_title = new QLabel(this);
  m_title->setObjectName(QStringLiteral("media-preview-title"));
  m_title->setTextFormat(Qt::PlainText);
  m_title->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: 600;"));
  // Ignored width keeps a long title from widening the page; the label takes just the room left
  // between the two buttons.
  m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bar->addWidget(m_title, 1);
  m_quality = whiteButton("media-preview-quality", this);
  m_quality->setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(m_quality, &QToolButton::clicked, &m_controller, &MediaSendPreviewController::toggleQuality);
  bar->addWidget(m_quality);
  column->addLayout(bar);

  m_preview = new QLabel(this);
  m_preview->setObjectName(QStringLiteral("media-preview-main"));
  m_preview->setAlignment(Qt::AlignCenter);
  m_preview->setWordWrap(true);
  m_preview->setTextFormat(Qt::PlainText);
  // A label's size hint follows its pixmap. Ignoring it in both directions lets the layout alone
  // decide the size, so a large picture can't keep the page from shrinking.
  m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  column->addWidget(m_preview, 1);

  m_strip = new QWidget(this);
  m_strip->setObjectName(QStringLiteral("media-preview-strip"));
  m_strip->setFixedHeight(72);
  m_thumbs = new QHBoxLayout(m_strip);
  m_thumbs->setContentsMargins(8, 6, 12, 6);
  m_thumbs->setSpacing(8);
  column->addWidget(m_strip);

  auto* captionBar = new QHBoxLayout;
  captionBar->setContentsMargins(12, 8, 8, 10);
  captionBar->setSpacing(8);
  m_caption = new QPlainTextEdit(this);
  m_caption->setObjectName(QStringLiteral("media-preview-caption"));
  m_caption->setFixedHeight(44);
  m_caption->setStyleSheet(QStringLiteral("QPlainTextEdit { color: white; background: rgba(255,255,255,36);"
                                          " border: none; border-radius: 20px; padding: 10px 14px; font-size: 15px; }"));
  AutoDirectionInput::attach(m_caption);
  // The caption flows one way, from the editor to the controller. rebuild touches only the
  // placeholder, so the typed text and the cursor stay as they are.
  connect(m_caption, &QPlainTextEdit::textChanged, this, [this] { m_controller.setCaption(m_caption->toPlainText()); });
  captionBar->addWidget(m_caption, 1, Qt::AlignBottom);
  auto* send = whiteButton("media-preview-send", this);
  send->setFixedSize(46, 46);
  // This replaces the whole style sheet set by whiteButton; a radius of 23 on a 46 pixel square
  // makes a circle.
  send->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 23px; color: white; font-size: 20px; }")
                          .arg(HalvixContext::hv(this).accent.name()));
  m_send = send;
  connect(send, &QToolButton::clicked, &m_controller, &MediaSendPreviewController::send);
  captionBar->addWidget(send, 0, Qt::AlignBottom);
  column->addLayout(captionBar);

  connect(&m_controller, &MediaSendPreviewController::changed, this, &MediaSendPreviewScreen::rebuild);
  // The controller already holds its items from construction, so the first fill is done by hand
  // instead of waiting for a signal.
  rebuild();
}

MediaSendPreviewScreen::~MediaSendPreviewScreen() = default;

// Each call remakes the strip, which decodes the image thumbnails from their files again. Any
// quality other than standard is labelled as original.
void MediaSendPreviewScreen::rebuild() {
  const AppLocalizations& t = previewTexts();
  m_title->setText(m_controller.title());
  m_quality->setVisible(m_controller.hasImages());
  m_quality->setText(m_controller.quality() == ImageSendQuality::standard ? t.text(tx::msgQualityStandard) : t.text(tx::msgQualityOriginal));
  m_caption->setPlaceholderText(t.text(tx::msgAddCaption));
  // The arrow points the way the page reads.
  m_send->setText(layoutDirection() == Qt::RightToLeft ? QStringLiteral("◀") : QStringLiteral("➤"));
  m_strip->setVisible(m_controller.showsStrip());
  rebuildStrip();
  showPreview();
}

void MediaSendPreviewScreen::rebuildStrip() {
  // Buttons go by deleteLater because a click on one can lead back here through the controller
  // while its signal is still running. The stretch is an item without a widget, hence the test.
  while (QLayoutItem* item = m_thumbs->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const QColor accent = HalvixContext::hv(this).accent;
  const auto& items = m_controller.items();
  for (int i = 0; i < items.size(); ++i) {
    const MediaSendItem& item = items.at(i);
    auto* thumb = new QToolButton(m_strip);
    // eventFilter builds the same name from index and path to find a thumbnail, so the two
    // patterns must stay alike.
    thumb->setObjectName(QStringLiteral("media-thumb-%1-%2").arg(i).arg(item.path));
    thumb->setFixedSize(56, 56);
    thumb->setIconSize(QSize(52, 52));
    const bool current = i == m_controller.current();
    thumb->setStyleSheet(QStringLiteral("QToolButton { border: %1px solid %2; border-radius: 8px; background: #222; color: white; }")
                             .arg(current ? 2 : 1)
                             .arg(current ? accent.name() : QStringLiteral("rgba(255,255,255,61)")));
    if (item.kind == ChatAttachmentKind::image) {
      // On a screen with a pixel ratio of 2 the 52 pixel icon needs 104 pixels, which a width of
      // 112 covers.
      const QImage image = decodedAt(item.path, 112);
      if (!image.isNull()) thumb->setIcon(QIcon(QPixmap::fromImage(image)));
      else thumb->setText(QStringLiteral("⚠"));
    } else {
      thumb->setText(kindMark(item.kind));
    }
    // The captured index holds only for this build of the strip; after a removal or reorder,
    // rebuild makes new buttons with new indexes.
    connect(thumb, &QToolButton::clicked, this, [this, i] { m_controller.select(i); });
    thumb->installEventFilter(this);
    // The property marks the button as a thumbnail for eventFilter and tells it where a drag
    // begins.
    thumb->setProperty("thumbIndex", i);
    // The cross is a child of the thumbnail, so it is deleted along with it. It sits in the outer
    // top corner: 56 - 18 = 38 from the left, or 0 when the page reads right to left.
    auto* remove = new QToolButton(thumb);
    remove->setObjectName(QStringLiteral("media-thumb-remove-%1").arg(i));
    remove->setFixedSize(18, 18);
    remove->move(layoutDirection() == Qt::RightToLeft ? 0 : 38, 0);
    remove->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,222); border-radius: 9px; color: white; font-size: 10px; }"));
    remove->setText(QStringLiteral("✕"));
    connect(remove, &QToolButton::clicked, this, [this, i] { m_controller.removeAt(i); });
    m_thumbs->addWidget(thumb);
  }
  // The stretch keeps the thumbnails at the leading side and pushes the add tile to the far end.
  m_thumbs->addStretch(1);
  if (m_controller.canAddMore()) {
    auto* add = new QToolButton(m_strip);
    add->setObjectName(QStringLiteral("media-preview-add-more"));
    add->setFixedSize(56, 56);
    add->setText(QStringLiteral("+"));
    add->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid rgba(255,255,255,97); border-radius: 8px; color: white; font-size: 26px; background: transparent; }"));
    connect(add, &QToolButton::clicked, this, [this] { fireAndForget(m_controller.addMore(), QStringLiteral("media_preview.addMore")); });
    m_thumbs->addWidget(add);
  }
}

void MediaSendPreviewScreen::showPreview() {
  const auto& items = m_controller.items();
  // Cleared first, so an empty list leaves a blank area. With items present, current() must be a
  // valid index, since at() does not recover from a bad one.
  m_preview->clear();
  if (items.isEmpty()) return;
  const MediaSendItem& item = items.at(m_controller.current());
  if (item.kind == ChatAttachmentKind::image) {
    // Sizes are in device pixels: a label 400 wide at ratio 1.5 asks for 600. The minimum of 1
    // covers a label that has no width yet.
    const int width = qRound(std::max(1, m_preview->width()) * devicePixelRatioF());
    QImage image = decodedAt(item.path, width);
    if (!image.isNull()) {
      image.setDevicePixelRatio(devicePixelRatioF());
      const QSize box = m_preview->size() * devicePixelRatioF();
      // Fits the picture inside the label and enlarges small ones too; expandedTo keeps the target
      // at least 1x1.
      m_preview->setPixmap(QPixmap::fromImage(image.scaled(box.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
      return;
    }
  }
  // Reached by items that are not images and by images that can't be decoded: a mark above the
  // file's display name.
  m_preview->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179); font-size: 14px; padding: 0 32px;"));
  m_preview->setText(kindMark(item.kind) + QStringLiteral("\n\n") + item.displayName);
}

void MediaSendPreviewScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The send arrow and the place of the crosses depend on direction. setPalette in the constructor
  // also sends a change event here, before the widgets exist, so the type test must come before
  // rebuild.
  if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LanguageChange) rebuild();
}

void MediaSendPreviewScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  showPreview();
}

bool MediaSendPreviewScreen::eventFilter(QObject* watched, QEvent* event) {
  // Dragging a thumbnail along the strip puts it where it is dropped.
  auto* thumb = qobject_cast<QWidget*>(watched);
  if (thumb && thumb->property("thumbIndex").isValid()) {
    if (event->type() == QEvent::MouseButtonPress) m_dragFrom = thumb->property("thumbIndex").toInt();
    if (event->type() == QEvent::MouseButtonRelease && m_dragFrom >= 0) {
      // The drag is ended before reorder runs, so no old index is left behind when the strip is
      // remade.
      const int from = std::exchange(m_dragFrom, -1);
      // The pressed button keeps the mouse, so the release arrives at the dragged thumbnail
      // wherever the pointer is. The point is mapped to the strip because geometry() is relative
      // to it.
      const QPoint at = m_strip->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      int to = from;
      for (int i = 0; i < m_controller.items().size(); ++i) {
        QWidget* other = m_strip->findChild<QWidget*>(QStringLiteral("media-thumb-%1-%2").arg(i).arg(m_controller.items().at(i).path));
        // Widening by 4 on each side closes the gap of 8: thumbnails at 8 to 63 and 72 to 127
        // accept 4 to 67 and 68 to 131. The 40 above and below allows an uneven drag. A drop
        // outside them all leaves the order unchanged.
        if (other && other->geometry().adjusted(-4, -40, 4, 40).contains(at)) to = i;
      }
      if (to != from) {
        m_controller.reorder(from, to);
        // Swallowing the release keeps the button from also reporting a click, which would select
        // by the old index. Without a move the release goes on and counts as a normal click.
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}
