/*
 * Lets the user pick a gallery picture, keeps it as JPEG bytes and shows it above a question field
 * and an answer area. Picking goes through the gallery picker and toJpeg into the stored bytes,
 * and showImage draws from those bytes whenever the picture, the pane's width or the view changes.
 * The view is built by createActiveView, and refreshActiveView then redraws the picture and
 * rebuilds the answer from the controller's messages. The question widget is made with the page
 * and moved into the view when that is built.
 */
#include "features/local_ai/presentation/use_cases/ask_image/ask_image_page.h"

#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "l10n/keys/local.h"
#include "platform/gallery_picker.h"

#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace localai {

namespace {

constexpr int kPaneHeight = 220;

// The picture scaled to cover the pane, clipped to its rounded corners.
QPixmap coverPixmap(const QImage& image, QSize box) {
  QPixmap out(box);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(box)), 12, 12);
  // Set before drawing, since a clip affects only what is painted after it; the corners stay
  // transparent from the fill.
  p.setClipPath(clip);
  const QImage scaled = image.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  p.drawImage(QPointF((box.width() - scaled.width()) / 2.0, (box.height() - scaled.height()) / 2.0), scaled);
  return out;
}

}  // namespace

// The title is looked up through the parent because the base class arguments are evaluated before
// this widget exists.
AskImagePage::AskImagePage(QWidget* parent, LocalChatController::Opener opener)
    : LanguageModelPage({AppLocalizations::of(parent).text(tx::localAiAskImageTitle), ModelTask::askImage, QColor(0x0E, 0x4A, 0xC0)},
                        std::move(opener), false, parent) {
  // The question belongs to the page and outlives every controller.
  m_question = new QPlainTextEdit(this);
  m_question->setObjectName(QStringLiteral("ask-image-question"));
  m_question->setPlainText(AppLocalizations::of(parent).text(tx::localAiAskImageDefaultQuestion));
  m_question->hide();
}

QString AskImagePage::question() const { return m_question->toPlainText(); }

// Decodes any format Qt can read and encodes it again as JPEG. Every failure is thrown as a
// runtime_error whose text pickImage shows to the user, so the result is never a silent empty
// array.
QByteArray AskImagePage::toJpeg(const QByteArray& bytes) {
  QBuffer input;
  input.setData(bytes);
  input.open(QIODevice::ReadOnly);
  QImageReader reader(&input);
  // Orientation metadata is not applied: the pixels keep the order in which they are stored.
  reader.setAutoTransform(false);
  const QImage frame = reader.read();
  if (frame.isNull()) {
    if (reader.error() == QImageReader::UnknownError && reader.canRead()) throw std::runtime_error("Empty pixel buffer.");
    throw std::runtime_error(reader.errorString().toStdString());
  }
  const QImage rgba = frame.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull() || rgba.sizeInBytes() == 0 || !rgba.constBits()) throw std::runtime_error("Empty pixel buffer.");
  // JPEG has no alpha: the colour under it stays.
  const QImage rgb = rgba.convertToFormat(QImage::Format_RGB888);
  QByteArray out;
  QBuffer output(&out);
  output.open(QIODevice::WriteOnly);
  QImageWriter writer(&output, "jpeg");
  writer.setQuality(jpegQuality);
  if (!writer.write(rgb)) throw std::runtime_error(writer.errorString().toStdString());
  return out;
}

// The new picture is built in a local and reaches the page only at the end, so a cancelled or
// failed pick leaves the previous one in place.
QCoro::Task<> AskImagePage::pickImage() {
  const QPointer<AskImagePage> self(this);
  QByteArray jpeg;
  std::optional<QString> failure;
  try {
    const std::optional<QString> path = co_await GalleryPicker::instance().pickImage(pickWidth, jpegQuality);
    // No path means that nothing was picked, which ends quietly without a message.
    if (!self || !path) co_return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    jpeg = toJpeg(file.readAll());
  } catch (const std::exception& e) {
    // Only the text is kept here, so that after the handler one check of the page covers both the
    // failure and the success path.
    failure = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (failure) {
    HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::localAiCouldNotReadImage, *failure), HalvixTone::alert);
    co_return;
  }
  m_image = jpeg;
  showImage();
}

bool AskImagePage::eventFilter(QObject* watched, QEvent* event) {
  // Redraws at the new width, then passes the event on, so the label still handles its own resize.
  if (watched == m_pane && event->type() == QEvent::Resize) showImage();
  return LanguageModelPage::eventFilter(watched, event);
}

void AskImagePage::showImage() {
  if (!m_pane) return;
  if (m_image.isEmpty()) {
    m_pane->setPixmap(HalvixGlyphs::svg(QStringLiteral("assets/icons/add-photo.svg"), 56, QColor(0x9E, 0x9E, 0x9E), devicePixelRatioF()));
    return;
  }
  QImage image;
  image.loadFromData(m_image, "JPEG");
  // Before its first layout the pane may have hardly any width, so at least 200 is used; the
  // resize event later brings the real size.
  const QSize box(std::max(m_pane->width(), 200), kPaneHeight);
  m_pane->setPixmap(coverPixmap(image, box));
}

QWidget* AskImagePage::createActiveView() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("ask-image-view"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  m_pane = new QLabel;
  m_pane->setObjectName(QStringLiteral("ask-image-pane"));
  m_pane->setFixedHeight(kPaneHeight);
  // The picture follows the pane's width, never the other way round.
  m_pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  m_pane->installEventFilter(this);
  m_pane->setAlignment(Qt::AlignCenter);
  m_pane->setStyleSheet(QStringLiteral("QLabel#ask-image-pane { background: #ECEFF1; border: 1px solid #CFD8DC; border-radius: 12px; }"));
  column->addWidget(m_pane);
  const QPointer<AskImagePage> self(this);
  auto* gallery = new HalvixButton(
      t.text(tx::localAiGallery),
      [self] {
        if (self) fireAndForget(self->pickImage(), QStringLiteral("localAi.askImage.pick"));
      },
      HalvixButtonVariant::secondary);
  gallery->setObjectName(QStringLiteral("ask-image-gallery"));
  gallery->setIcon(QIcon(HalvixGlyphs::svg(QStringLiteral("assets/icons/add-photo.svg"), 18, QColor(0x0E, 0x4A, 0xC0), devicePixelRatioF())));
  column->addWidget(gallery, 0, Qt::AlignLeft);
  auto* label = new HalvixTextLabel(t.text(tx::localAiQuestion));
  column->addWidget(label);
  // A change of parent hides a widget in Qt, and the constructor hid this one too, hence the show
  // call below.
  m_question->setParent(inner);
  const int line = m_question->fontMetrics().lineSpacing();
  // Two to five lines plus 16 pixels: a line spacing of 17 gives 50 to 101.
  m_question->setMinimumHeight(line * 2 + 16);
  m_question->setMaximumHeight(line * 5 + 16);
  m_question->show();
  column->addWidget(m_question);
  // Asking needs an engine, which this build lacks.
  auto* ask = new HalvixButton(t.text(tx::localAiAsk), {}, HalvixButtonVariant::primary);
  ask->setObjectName(QStringLiteral("ask-image-ask"));
  column->addWidget(ask, 0, Qt::AlignLeft);
  auto* answer = new QWidget;
  answer->setObjectName(QStringLiteral("ask-image-answer"));
  m_answer = new QVBoxLayout(answer);
  m_answer->setContentsMargins(0, 0, 0, 0);
  column->addWidget(answer);
  column->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

// Needs the answer layout from createActiveView. The old answer is removed before the checks, so a
// missing controller or a chat without a reply leaves the area empty, not stale.
void AskImagePage::refreshActiveView() {
  showImage();
  while (QLayoutItem* item = m_answer->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (!controller()) return;
  std::optional<QString> last;
  for (const LocalChatMessage& m : controller()->messages())
    if (m.role == ChatRole::assistant) last = m.text;
  if (!last) return;
  auto* text = new HalvixTextLabel(*last);
  // Model output is shown as it is, with any markup in it left as literal characters.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  auto* box = new HvSurface(text);
  box->setObjectName(QStringLiteral("ask-image-answer-box"));
  box->setBorderColor(QColor(0xB0, 0xBE, 0xC5));
  box->setPadding(QMargins(12, 10, 12, 10));
  m_answer->addWidget(box);
}

}  // namespace localai
