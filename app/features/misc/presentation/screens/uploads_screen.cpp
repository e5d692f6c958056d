/*
 * Builds the page where pictures are gathered under a label and type, marked with a region or box,
 * queued and uploaded. The working state lives in UploadsController; the screen itself keeps the
 * fetched thumbnails and the half-typed label. Clicks call the controller, its changed signal
 * queues a render, and render throws the whole body away and builds it again from the controller's
 * state. Drawing strokes and upload progress have their own signals, which touch one existing
 * widget instead. Pickers, dialogs, the editor and downloads reach the controller as ports, and
 * fillPorts supplies those the caller left empty.
 */
#include "features/misc/presentation/screens/uploads_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/services/vision/pictures_service.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/services/message_service.h"
#include "core/shared/utils/region_colors.h"
#include "core/shared/widgets/camera_capture_screen.h"
#include "core/shared/widgets/training_overlay.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"
#include "platform/gallery_picker.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// The two kinds of picture a label teaches, in the reader's words; another
// kind as it was typed.
QString uploadsTypeName(const AppLocalizations& t, const QString& type) {
  // Case is ignored, so "Face" and "face" get the same translated name.
  if (type.compare(u"face", Qt::CaseInsensitive) == 0) return t.text(tx::coreUploadsTypeFace);
  if (type.compare(u"object", Qt::CaseInsensitive) == 0) return t.text(tx::coreUploadsTypeObject);
  return type;
}

// Decodes to about twice the box the picture is shown in, which keeps it sharp on dense screens
// without holding the full picture in memory. Bytes that cannot be decoded give a null image,
// which the callers test for.
QImage uploadsDecode(const QByteArray& bytes, QSize bound) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  // The limit counts megabytes and is a static setting of QImageReader, so it holds for later
  // readers in the process too. A picture that needs more memory than this is refused and comes
  // back null.
  reader.setAllocationLimit(256);
  QSize size = reader.size();
  // The reader reports the stored size, before the orientation is applied. The Rotate90 bit is set
  // in each quarter-turn orientation, 270 degrees included, so this one test is enough to get the
  // upright size.
  if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
  if (size.isValid() && (size.width() > bound.width() * 2 || size.height() > bound.height() * 2)) {
    // The scaled size is applied before the rotation, so it has to be turned back to the stored
    // orientation. For a 4000x3000 file with a quarter turn and a bound of 180x120, the upright
    // 3000x4000 is fitted into 360x240 as 180x240, and the reader is given 240x180.
    QSize scaled = size.scaled(bound * 2, Qt::KeepAspectRatio);
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) scaled.transpose();
    reader.setScaledSize(scaled);
  }
  return reader.read();
}

// Makes a wrapping label for the page. The text is forced to plain because label names come from
// what somebody typed, and QLabel would otherwise render anything that looks like markup as rich
// text.
QLabel* uploadsText(const QString& text, QWidget* parent, const char* name, bool bold = false, int px = 14) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setBold(bold);
  l->setFont(f);
  return l;
}

// A picture contained in its box with its region over it.
class UploadsThumb final : public QWidget {
public:
  // The points are in the coordinates of `space`, not in pixels of the image, so an image decoded
  // at a smaller size still gets its region in the right place. The widget has a fixed size, and
  // the flow layouts place it as it is.
  UploadsThumb(QImage image, QList<Point> points, QString shape, OverlayStyle style, QSizeF space, QSize size, QString noImage,
               QWidget* parent)
      : QWidget(parent), m_image(std::move(image)), m_points(std::move(points)), m_shape(std::move(shape)),
        m_style(style), m_space(space), m_noImage(std::move(noImage)) {
    setFixedSize(size);
  }
  // Set by render once the thumb is made; while it is empty a click does nothing.
  std::function<void()> onTap;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const HalvixColors c = hv(this);
    p.fillRect(rect(), c.surfaceAlt);
    // A null image covers three cases: nothing to show, a decode that failed, and a picture still
    // being fetched by its address. The region is left out as well, since there is nothing under
    // it.
    if (m_image.isNull()) {
      p.setPen(c.textMuted);
      p.drawText(rect(), Qt::AlignCenter, m_noImage);
      return;
    }
    // The map gives the offset and scale that fit the whole image inside the box; multiplying the
    // image size by the scale gives the rectangle to draw into.
    const OverlayMap m = OverlayMap::of(OverlayFit::contain, QSizeF(size()), QSizeF(m_image.size()));
    const QRectF shown(m.dx, m.dy, m_image.width() * m.sx, m_image.height() * m.sy);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(shown, m_image);
    // The points' space is contained in the same box as the picture.
    TrainingOverlay::paint(p, m_shape, m_points, m_space, QSizeF(size()), OverlayFit::contain, m_style);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (onTap) onTap();
  }

private:
  QImage m_image;
  QList<Point> m_points;
  QString m_shape;
  OverlayStyle m_style;
  QSizeF m_space;
  QString m_noImage;
};

// The 16:9 drawing area: the picture covers it, the points are in the basis
// space and stretch with the area.
class UploadsDrawArea final : public QWidget {
public:
  // The picture is decoded once here and not in paintEvent, so a stroke costs only a repaint.
  // Since render makes a new area each time, a different picture is picked up by the next render
  // rather than by this widget.
  UploadsDrawArea(UploadsController* c, QWidget* parent) : QWidget(parent), m_c(c) {
    setObjectName(QStringLiteral("uploads-draw-area"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_image = uploadsDecode(c->drawingBytes(), QSize(1280, 720));
    setCursor(Qt::CrossCursor);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w * 9 / 16; }

protected:
  // The height follows the width: 640 wide becomes 360 high. Fixing the height causes one more
  // resize at the same width, which asks for the same height and so settles.
  void resizeEvent(QResizeEvent*) override {
    setFixedHeight(width() * 9 / 16);
    QPointer<UploadsController> c(m_c);
    const double w = width();
    // The width is reported from the event loop, after the resize has finished, so whatever the
    // controller does in answer does not run in the middle of layout. The timer is dropped if this
    // widget goes first, and the QPointer covers the controller going first.
    QTimer::singleShot(0, this, [c, w] {
      if (c) c->setAreaWidth(w);
    });
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), hv(this).surfaceAlt);
    const QSizeF area(size());
    if (!m_image.isNull()) {
      const OverlayMap m = OverlayMap::of(OverlayFit::cover, area, QSizeF(m_image.size()));
      // A covering picture is usually larger than the area in one direction, so the part that
      // sticks out is clipped.
      p.setClipRect(rect());
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRectF(m.dx, m.dy, m_image.width() * m.sx, m_image.height() * m.sy), m_image);
    }
    // The look is read from the controller at each paint, so a repaint is enough to show a new
    // colour, opacity or thickness. Boxes and free lines share the one thickness.
    OverlayStyle style;
    style.color = m_c->color();
    style.opacity = m_c->opacity();
    style.boxStroke = m_c->thickness();
    style.lineStroke = m_c->thickness();
    style.fillOutline = false;
    // The points are stretched from the basis to the area in both directions, the reverse of
    // inBasis. While there is no basis yet, the area serves as its own and the points are drawn
    // one to one.
    TrainingOverlay::paint(p, m_c->drawMode(), m_c->drawingPoints(), m_c->basis().value_or(area), area, OverlayFit::fill, style);
  }
  // Turns a position in the widget into the basis space the points are kept in, so a drawing
  // survives a change of window size. With a basis of 640x360 and an area of 1280x720, a press at
  // (320, 180) becomes (160, 90). The lower bound of 1 avoids a division by zero while the area
  // has no size.
  QPointF inBasis(const QPointF& at) const {
    const QSizeF area(size());
    const QSizeF basis = m_c->basis().value_or(area);
    return QPointF(at.x() * basis.width() / std::max(1.0, area.width()), at.y() * basis.height() / std::max(1.0, area.height()));
  }
  // The press is reported at once as a tap, before it is known whether a drag will follow, so the
  // controller may get tapDown and then dragStart for the same gesture.
  void mousePressEvent(QMouseEvent* e) override {
    m_pressAt = e->position();
    m_pressed = true;
    m_dragging = false;
    m_c->tapDown(inBasis(e->position()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!m_pressed) return;
    if (!m_dragging) {
      // Small movements of the hand are not a drag. After a press at (100, 100), a move to (102,
      // 101) adds up to 3 and is ignored, while (103, 102) adds up to 5 and starts one.
      if ((e->position() - m_pressAt).manhattanLength() < 4) return;
      m_dragging = true;
      // The drag starts from where the button went down, not from where the threshold was passed;
      // otherwise the first few pixels of the shape would be missing. The current position follows
      // in the same event as an update.
      m_c->dragStart(inBasis(m_pressAt));
    }
    m_c->dragUpdate(inBasis(e->position()));
  }
  // dragEnd is sent only if dragStart was, so the controller sees them in pairs. A plain click
  // needs nothing here, as the press has already reported it.
  void mouseReleaseEvent(QMouseEvent*) override {
    if (m_dragging) m_c->dragEnd();
    m_pressed = m_dragging = false;
  }

private:
  // Not owned: the controller is a child of the screen and is handed in by render.
  UploadsController* m_c;
  QImage m_image;
  QPointF m_pressAt;
  bool m_pressed = false;
  bool m_dragging = false;
};

// Empties a layout, nested rows included; their widgets go with them.
void uploadsClear(QLayout* layout) {
  // takeAt passes ownership of the item to this loop, so each one has to be deleted here.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden at once so that old widgets do not show through the new ones, but deleted later,
      // because the widget may be the very one whose signal is still being handled further up the
      // stack.
      w->hide();
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      // A nested layout is its own item: it is emptied first, then the delete below removes the
      // layout itself. Without the recursion the widgets of rows added with addLayout would stay
      // on the page, since they are children of the body widget and not of the row.
      uploadsClear(inner);
    }
    delete item;
  }
}

// Small button with an object name. The button keeps `run` for later clicks, so whatever it
// captures must still be valid then; the callers capture the controller pointer and copies of
// values.
HalvixButton* uploadsButton(const QString& text, std::function<void()> run, const char* name, QWidget* parent,
                            HalvixButtonVariant variant = HalvixButtonVariant::primary) {
  auto* b = new HalvixButton(text, std::move(run), variant, HalvixButtonSize::sm, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

}  // namespace

UploadsScreen::UploadsScreen(UploadsPorts ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("uploads-screen"));
  UploadsPorts filled = fillPorts(std::move(ports));
  // Copied out before the ports are moved into the controller on the next line, as thumb needs the
  // same download function for pictures known by address only.
  m_fetchImage = filled.fetchImage;
  m_controller = new UploadsController(std::move(filled), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("uploads-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  m_body = new QVBoxLayout(content);
  m_body->setContentsMargins(12, 12, 12, 12);
  m_body->setSpacing(10);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  // Several changes in one turn of the event loop lead to a single render, because the flag lets
  // only the first of them queue the timer. The delay also means that a click handler finishes
  // before its button is cleared away. The flag is reset before render, so a change signalled
  // during it queues another.
  connect(m_controller, &UploadsController::changed, this, [this] {
    if (m_renderQueued) return;
    m_renderQueued = true;
    QTimer::singleShot(0, this, [this] {
      m_renderQueued = false;
      render();
    });
  });
  // The area is looked up by name each time because render replaces it and leaves it out when
  // there is no drawing. Only a repaint is asked for: a full render on each stroke would replace
  // the widget that is being drawn on.
  connect(m_controller, &UploadsController::drawingChanged, this, [this] {
    if (auto* area = findChild<QWidget*>(QStringLiteral("uploads-draw-area"))) area->update();
  });
  // The bar exists only while an upload runs, so the lookup may find nothing. Setting its value
  // directly spares a rebuild of the page for each step of progress.
  connect(m_controller, &UploadsController::progressChanged, this, [this] {
    if (auto* bar = findChild<HalvixProgressBar*>(QStringLiteral("uploads-progress"))) bar->setValue(m_controller->uploadProgress());
  });
  // The page is built before the loading starts, so there is something on screen while bootstrap
  // waits.
  render();
  fireAndForget(m_controller->bootstrap(), QStringLiteral("uploads.bootstrap"));
}

UploadsScreen::~UploadsScreen() = default;


// Fills in only the ports that are empty, so a caller can replace some of them and keep the
// defaults for the rest. It runs before the controller exists; the defaults therefore capture just
// a guarded pointer to the screen, which they test when they are called, as a task may start after
// the page has closed.
UploadsPorts UploadsScreen::fillPorts(UploadsPorts ports) {
  QPointer<UploadsScreen> self(this);
  if (!ports.showMessage) ports.showMessage = [](QString text) { MessageService::show(text); };
  if (!ports.chooseSource) {
    // Answers "gallery" or "camera", or an empty string when the sheet is cancelled or dismissed
    // or the page is gone.
    ports.chooseSource = [self]() -> QCoro::Task<QString> {
      if (!self) co_return QString();
      const AppLocalizations& t = AppLocalizations::of(self);
      // The texts are taken now and captured by value, so the builder depends on neither the
      // screen nor its translations when the sheet calls it.
      const QString gallery = t.text(tx::coreUploadsChooseGallery);
      const QString camera = t.text(tx::coreUploadsTakePhoto);
      const QString cancel = t.text(tx::commonCancel);
      HalvixBottomSheet::ContentBuilder build = [gallery, camera, cancel](const HalvixOverlayPresenter::Close& close) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("uploads-source-sheet"));
        auto* col = new QVBoxLayout(box);
        col->addWidget(uploadsButton(gallery, [close] { close(QStringLiteral("gallery")); }, "uploads-source-gallery", box,
                                     HalvixButtonVariant::ghost));
        col->addWidget(uploadsButton(camera, [close] { close(QStringLiteral("camera")); }, "uploads-source-camera", box,
                                     HalvixButtonVariant::ghost));
        auto* line = new QFrame(box);
        line->setFrameShape(QFrame::HLine);
        col->addWidget(line);
        col->addWidget(uploadsButton(cancel, [close] { close(QString()); }, "uploads-source-cancel", box,
                                     HalvixButtonVariant::ghost), 0, Qt::AlignCenter);
        return box;
      };
      const std::optional<QVariant> chosen = co_await HalvixBottomSheet::show(self.data(), build, QString());
      // A sheet closed without a choice gives no value, which becomes the same empty string as the
      // cancel button.
      co_return chosen ? chosen->toString() : QString();
    };
  }
  if (!ports.pickImage) {
    // No value means that nothing was picked, or that there is no navigator to show the camera on.
    // Any source other than "camera" goes to the gallery.
    ports.pickImage = [self](QString source) -> QCoro::Task<std::optional<QByteArray>> {
      if (source == u"camera") {
        Navigator* nav = self ? Navigator::of(self) : nullptr;
        if (!nav) co_return std::nullopt;
        const std::optional<QByteArray> still = co_await CameraCaptureScreen::pick(*nav, true);
        co_return still;
      }
      const std::optional<QString> path = co_await GalleryPicker::instance().pickImage(4096, 95);
      if (!path) co_return std::nullopt;
      QFile file(*path);
      // A picked file that cannot be opened is an error, not a cancelled pick, so it is thrown and
      // the awaiting caller can tell the two apart.
      if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("picked picture unreadable");
      const QByteArray bytes = file.readAll();
      co_return bytes;
    };
  }
  if (!ports.openEditor) {
    // An empty map stands for no answer, and is also what comes back when the page or its
    // navigator is gone.
    ports.openEditor = [self](PictureEditorRequest request) -> QCoro::Task<QVariantMap> {
      Navigator* nav = self ? Navigator::of(self) : nullptr;
      if (!nav) co_return QVariantMap();
      const QVariantMap answer = co_await PictureEditorScreen::open(*nav, request);
      co_return answer;
    };
  }
  if (!ports.fetchImage) {
    ports.fetchImage = [](QUrl url) -> QCoro::Task<std::optional<QByteArray>> {
      // The address is checked before any request is made. The request itself is held to 12
      // seconds and to the controller's size limit.
      if (!UploadsController::fetchableAddress(url)) co_return std::nullopt;
      // An address that cannot be fetched, or that the peer check refuses, opens nothing.
      const std::optional<QByteArray> bytes =
          co_await PicturesService::download(url, Millis(12000), UploadsController::kMaxDownloadBytes);
      co_return bytes;
    };
  }
  if (!ports.editLabel) {
    // Answers a map with "label" and "type", or an empty map when the dialog is cancelled or
    // dismissed. Only the label can be changed: the type field is disabled, and the answer carries
    // the type that was passed in.
    ports.editLabel = [self](QString label, QString type) -> QCoro::Task<QVariantMap> {
      if (!self) co_return QVariantMap();
      const AppLocalizations& t = AppLocalizations::of(self);
      auto* box = new QWidget;
      auto* col = new QVBoxLayout(box);
      col->addWidget(new QLabel(t.text(tx::coreUploadsLabelField), box));
      auto* name = new QLineEdit(label, box);
      name->setObjectName(QStringLiteral("uploads-edit-label"));
      col->addWidget(name);
      col->addWidget(new QLabel(t.text(tx::coreUploadsTypeField), box));
      auto* typeField = new QLineEdit(type, box);
      typeField->setObjectName(QStringLiteral("uploads-edit-type"));
      typeField->setEnabled(false);
      col->addWidget(typeField);
      // The map is shared with the confirm handler, which fills it while the line edit still
      // exists. After the dialog has closed, only this copy is read and the field is not touched
      // again. A typed " cup " is kept as "cup".
      auto picked = std::make_shared<QVariantMap>();
      HalvixDialog::Options options;
      options.onConfirm = [picked, name, type] {
        *picked = QVariantMap{{QStringLiteral("label"), name->text().trimmed()}, {QStringLiteral("type"), type}};
      };
      const QString title = t.text(tx::coreUploadsEditLabelType);
      const QString save = t.text(tx::commonSave);
      const std::optional<bool> yes = co_await HalvixDialog::show<bool>(self.data(), title, box, save, options);
      // Dismissing the dialog gives no value and declining gives false; both count as no edit.
      if (!yes.value_or(false)) co_return QVariantMap();
      const QVariantMap answer = *picked;
      co_return answer;
    };
  }
  return ports;
}

// Makes one thumbnail, from the bytes if there are any and otherwise from the picture fetched
// earlier for the address. The result has no parent, so the caller must give it one. It is in each
// case an UploadsThumb, which the casts in render rely on.
QWidget* UploadsScreen::thumb(const QByteArray& bytes, const QString& url, const QList<Point>& points, const QString& shape,
                              const QColor& color, double opacity, QSizeF space, QSize size, double boxStroke,
                              double lineStroke, bool filled, const char* name) {
  OverlayStyle style;
  style.color = color;
  style.opacity = opacity;
  style.boxStroke = boxStroke;
  style.lineStroke = lineStroke;
  style.fillOutline = filled;
  QImage image = bytes.isEmpty() ? m_fetched.value(url) : uploadsDecode(bytes, size);
  auto* w = new UploadsThumb(image, points, shape, style, space, size, AppLocalizations::of(this).text(tx::coreUploadsNoImage), nullptr);
  w->setObjectName(QString::fromLatin1(name));
  // A picture the server gives by address only is fetched without credentials, once.
  if (bytes.isEmpty() && image.isNull() && m_fetchImage && UploadsController::fetchableAddress(QUrl(url)) &&
      !m_fetching.contains(url)) {
    // Noted before the fetch starts, so the renders that happen meanwhile do not start it again.
    // thumb does not take the address out afterwards, so a fetch that failed is not repeated for
    // as long as the page lives.
    m_fetching.insert(url);
    QPointer<UploadsScreen> self(this);
    auto fetch = m_fetchImage;
    // A coroutine lambda without captures: what it needs comes in as parameters, which are copied
    // into the coroutine's frame. Captures would belong to the lambda object, which is gone when
    // thumb returns while the download is still waiting.
    auto load = [](QPointer<UploadsScreen> page, std::function<QCoro::Task<std::optional<QByteArray>>(QUrl)> get, QString address,
                   QSize bound) -> QCoro::Task<> {
      const QUrl target(address);
      const std::optional<QByteArray> body = co_await get(target);
      // The page may have closed during the download, so it is tested before its members are
      // touched.
      if (!page || !body) co_return;
      // Stored even when the bytes do not decode; the thumbnail then goes on showing the "no
      // image" text. The render that follows finds the picture under its address.
      page->m_fetched.insert(address, uploadsDecode(*body, bound));
      page->render();
    };
    fireAndForget(load(self, fetch, url, size), QStringLiteral("uploads.thumbImage"));
  }
  return w;
}

// Rebuilds the whole body from the controller's state. Handlers made here outlive this call, so
// they capture the controller pointer and copies of ids, labels or pictures, not references into
// the controller's lists, which may have changed by the time of a click.
void UploadsScreen::render() {
  UploadsController* c = m_controller;
  const AppLocalizations& t = AppLocalizations::of(this);
  // What is typed but not yet set lives only in these two widgets, so it is read before they are
  // cleared and put back into the new ones. When there are none, as on the first render or after
  // one that stopped at the spinner, the text is empty and the type is "face".
  const QString typedLabel = m_newLabel ? m_newLabel->text() : QString();
  const QString typedType = m_newType ? m_newType->currentData().toString() : QStringLiteral("face");
  // Reset before the clearing, so that the members do not point at widgets about to be deleted
  // when the loading branch below returns early.
  m_newLabel = nullptr;
  m_newType = nullptr;
  uploadsClear(m_body);
  QWidget* parent = m_body->parentWidget();
  if (c->loadingLabels()) {
    auto* spinner = new HalvixSpinner(28, parent);
    spinner->setObjectName(QStringLiteral("uploads-loading"));
    spinner->setFixedSize(28, 28);
    m_body->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addStretch(1);
    return;
  }
  m_body->addWidget(uploadsText(t.text(tx::coreUploadsSetLabel), parent, "uploads-set-label-heading", true));
  auto* labelRow = new QWidget(parent);
  auto* lr = new QHBoxLayout(labelRow);
  lr->setContentsMargins(0, 0, 0, 0);
  m_newLabel = new QLineEdit(typedLabel, labelRow);
  m_newLabel->setObjectName(QStringLiteral("uploads-new-label"));
  m_newLabel->setPlaceholderText(t.text(tx::coreUploadsLabelField));
  m_newLabel->setAccessibleName(t.text(tx::coreUploadsLabelField));
  m_newType = new QComboBox(labelRow);
  m_newType->setObjectName(QStringLiteral("uploads-new-type"));
  m_newType->addItem(t.text(tx::coreUploadsTypeFace), QStringLiteral("face"));
  m_newType->addItem(t.text(tx::coreUploadsTypeObject), QStringLiteral("object"));
  // findData gives -1 for an unknown type, which falls back to the first entry, the face.
  m_newType->setCurrentIndex(std::max(0, m_newType->findData(typedType)));
  QPointer<QLineEdit> field(m_newLabel);
  QPointer<QComboBox> typeBox(m_newType);
  lr->addWidget(m_newLabel, 1);
  lr->addWidget(m_newType);
  lr->addWidget(uploadsButton(t.text(tx::coreUploadsSet), [c, field, typeBox] {
    if (!field || !typeBox) return;
    const QString text = field->text();
    // The field is emptied before the controller is told. The render that follows carries over
    // whatever the field holds, so text left here would come back after the label was added.
    field->clear();
    c->addLabel(text, typeBox->currentData().toString());
  }, "uploads-set", labelRow));
  m_body->addWidget(labelRow);

  auto* chips = new QWidget(parent);
  chips->setObjectName(QStringLiteral("uploads-chips"));
  auto* chipFlow = new HalvixFlowLayout(8, 8, chips);
  for (const LabelType& l : c->labels()) {
    // Label and type together identify a chip: the same word may be listed once as a face and once
    // as an object, and only one of them is marked.
    const bool selected = l.label == c->currentLabel() && l.type == c->currentType();
    auto* chip = uploadsButton(t.text(tx::coreUploadsLabelType, l.label, uploadsTypeName(t, l.type)), [c, l] {
      fireAndForget(c->selectLabel(l), QStringLiteral("uploads.selectLabel"));
    }, "uploads-chip", chips, selected ? HalvixButtonVariant::primary : HalvixButtonVariant::secondary);
    chip->setProperty("selected", selected);
    chipFlow->addWidget(chip);
  }
  m_body->addWidget(chips);

  const bool chosen = !c->currentLabel().isEmpty() && !c->currentType().isEmpty();
  if (chosen)
    m_body->addWidget(uploadsButton(t.text(tx::coreUploadsEditLabelType), [c] {
      fireAndForget(c->editLabel(), QStringLiteral("uploads.editLabel"));
    }, "uploads-edit-label-type", parent, HalvixButtonVariant::ghost), 0, Qt::AlignLeft);

  // The pictures of the chosen label.
  if (c->loadingPictures()) {
    auto* spinner = new HalvixSpinner(28, parent);
    spinner->setFixedSize(28, 28);
    m_body->addWidget(spinner, 0, Qt::AlignLeft);
  } else if (c->pictures().isEmpty()) {
    m_body->addWidget(uploadsText(t.text(tx::coreUploadsNoPictures), parent, "uploads-no-pictures"));
  } else {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("uploads-pictures"));
    auto* flow = new HalvixFlowLayout(12, 12, section);
    for (const TrainingPendingEntry& e : c->queue()) {
      // Entries that edit a stored picture are left out here, as they are shown beside that
      // picture further down. The rest are new pictures waiting for upload, shown only under their
      // own label and type.
      if (!e.readable() || e.editingId || e.label != c->currentLabel() || e.type != c->currentType()) continue;
      auto* card = new QWidget(section);
      card->setObjectName(QStringLiteral("uploads-pending-card"));
      auto* col = new QVBoxLayout(card);
      QWidget* th = thumb(e.bytes, {}, e.points, e.shape, e.color, e.opacity, e.drawSize, QSize(180, 120), 2, 2, true,
                          "uploads-pending-thumb");
      th->setParent(card);
      // The badge is a child of the thumbnail and placed by hand, so it lies over the picture
      // instead of taking room in the card.
      auto* badge = uploadsText(t.text(tx::coreUploadsPending), th, "uploads-pending-badge", true, 11);
      badge->move(6, 6);
      col->addWidget(th);
      const QString id = e.id;
      col->addWidget(uploadsButton(t.text(tx::coreUploadsRemove), [c, id] { c->removeEntry(id); }, "uploads-pending-remove", card,
                                   HalvixButtonVariant::ghost));
      flow->addWidget(card);
    }
    for (const PictureItem& pic : c->pictures()) {
      auto* card = new QWidget(section);
      card->setObjectName(QStringLiteral("uploads-picture-card"));
      auto* col = new QVBoxLayout(card);
      const double w = pic.imageWidth.value_or(0);
      const double h = pic.imageHeight.value_or(0);
      // The points need a space to be scaled from. If either side is missing or zero, both are
      // replaced: a picture with a width of 640 and no height gets 224x224, not 640x224.
      const QSizeF space = w > 0 && h > 0 ? QSizeF(w, h) : QSizeF(224, 224);
      const QByteArray bytes = UploadsController::pictureBytes(pic);
      auto* row = new QWidget(card);
      auto* rl = new QHBoxLayout(row);
      rl->setContentsMargins(0, 0, 0, 0);
      rl->setSpacing(8);
      auto* own = static_cast<UploadsThumb*>(thumb(bytes, pic.imageUrl, pic.points, pic.shape, RegionColors::fromHex(pic.colorHex),
                                                   pic.opacity, space, QSize(180, 120), 2, 2, true, "uploads-picture-thumb"));
      own->setParent(row);
      // With neither bytes nor an address there is nothing to open, so the tap is left unset and
      // the edit button below is disabled.
      const bool openable = !bytes.isEmpty() || !pic.imageUrl.isEmpty();
      if (openable) own->onTap = [c, pic] { fireAndForget(c->remark(pic), QStringLiteral("uploads.remark")); };
      rl->addWidget(own);
      // If a changed region for this picture waits in the queue, it is shown to the right of the
      // stored one, so both can be compared. Only the first such entry is shown.
      for (const TrainingPendingEntry& e : c->queue()) {
        if (!e.editingId || *e.editingId != pic.id) continue;
        // An entry that carries no bytes of its own is drawn over the stored picture's bytes.
        QWidget* queued = thumb(e.bytes.isEmpty() ? bytes : e.bytes, {}, e.points, e.shape, e.color, e.opacity, e.drawSize,
                                QSize(180, 120), 2, 2, true, "uploads-picture-queued");
        queued->setParent(row);
        uploadsText(t.text(tx::coreUploadsPending), queued, "uploads-pending-badge", true, 11)->move(6, 6);
        rl->addWidget(queued);
        break;
      }
      col->addWidget(row);
      auto* actions = new QHBoxLayout;
      auto* edit = uploadsButton(t.text(tx::coreUploadsEditRegion), [c, pic] {
        fireAndForget(c->remark(pic), QStringLiteral("uploads.remark"));
      }, "uploads-edit-region", card, HalvixButtonVariant::ghost);
      edit->setEnabled(openable);
      const QString id = pic.id;
      actions->addWidget(edit);
      actions->addWidget(uploadsButton(t.text(tx::commonDelete), [c, id] {
        fireAndForget(c->deletePicture(id), QStringLiteral("uploads.delete"));
      }, "uploads-delete-picture", card, HalvixButtonVariant::ghost));
      col->addLayout(actions);
      flow->addWidget(card);
    }
    m_body->addWidget(section);
  }

  auto* divider = new QFrame(parent);
  divider->setFrameShape(QFrame::HLine);
  m_body->addWidget(divider);
  m_body->addWidget(uploadsText(t.text(tx::coreUploadsAddPicture), parent, "uploads-add-picture-heading", true));
  // A bare layout without a widget around it: its buttons belong to the body widget, and
  // uploadsClear reaches them by going into the nested row.
  auto* addRow = new QHBoxLayout;
  addRow->addWidget(uploadsButton(t.text(tx::coreUploadsAddPhoto), [c] {
    fireAndForget(c->selectPhoto(), QStringLiteral("uploads.selectPhoto"));
  }, "uploads-add-photo", parent));
  if (c->editingId()) addRow->addWidget(uploadsText(t.text(tx::coreUploadsEditingRegion), parent, "uploads-editing-region"));
  addRow->addStretch(1);
  m_body->addLayout(addRow);

  // The tools and the area exist only while a picture is being drawn on, which is why the signal
  // handlers in the constructor look the area up by name.
  if (c->hasDrawing()) {
    auto* tools = new QWidget(parent);
    tools->setObjectName(QStringLiteral("uploads-draw-tools"));
    auto* tf = new HalvixFlowLayout(12, 8, tools);
    auto* mode = new QComboBox(tools);
    mode->setObjectName(QStringLiteral("uploads-draw-mode"));
    mode->addItem(t.text(tx::coreUploadsShapeRegion), QStringLiteral("region"));
    mode->addItem(t.text(tx::coreUploadsShapeBox), QStringLiteral("box"));
    // Chosen before the signal is connected, so that showing the present mode does not call
    // setDrawMode and set off a change.
    mode->setCurrentIndex(std::max(0, mode->findData(c->drawMode())));
    connect(mode, &QComboBox::currentIndexChanged, c, [c, mode](int) { c->setDrawMode(mode->currentData().toString()); });
    tf->addWidget(mode);
    auto* colors = new QWidget(tools);
    auto* cl = new QHBoxLayout(colors);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(new QLabel(t.text(tx::coreUploadsColor), colors));
    for (qsizetype i = 0; i < RegionColors::swatches().size(); ++i) {
      const QColor col = RegionColors::swatches()[i];
      auto* sw = new QToolButton(colors);
      sw->setObjectName(QStringLiteral("uploads-color-%1").arg(i));
      sw->setFixedSize(20, 20);
      // A radius of 10 on a button of 20 by 20 makes a round swatch.
      sw->setStyleSheet(QStringLiteral("QToolButton{background:%1;border-radius:10px;border:none;}").arg(col.name()));
      connect(sw, &QToolButton::clicked, c, [c, col] { c->setColor(col); });
      cl->addWidget(sw);
    }
    tf->addWidget(colors);
    // Builds one captioned slider. It captures by reference because it is called only within this
    // render; the handlers inside copy `set` and `shown`, since they run long after it has
    // returned.
    auto slider = [&](const QString& caption, const char* name, int lo, int hi, int value, std::function<void(int)> set,
                      std::function<QString(int)> shown) {
      auto* box = new QWidget(tools);
      auto* row = new QHBoxLayout(box);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(new QLabel(caption, box));
      auto* s = new QSlider(Qt::Horizontal, box);
      s->setObjectName(QString::fromLatin1(name));
      // Named by its caption; the value as shown beside it (a reader would
      // say the raw step).
      s->setAccessibleName(caption);
      s->setAccessibleDescription(shown(value));
      s->setFixedWidth(160);
      // The range has to come before the value, because QSlider clamps a value to the range it has
      // at that moment.
      s->setRange(lo, hi);
      s->setValue(value);
      connect(s, &QSlider::valueChanged, s, [s, shown](int v) { s->setAccessibleDescription(shown(v)); });
      row->addWidget(s);
      row->addWidget(new QLabel(shown(value), box));
      // The controller gets the value when the handle is let go, not at each step, so the slider
      // is not rebuilt while it is being dragged.
      connect(s, &QSlider::sliderReleased, c, [s, set] { set(s->value()); });
      tf->addWidget(box);
    };
    // Sliders work in whole numbers, so the opacity is held in tenths: 0.7 is step 7, shown as
    // "0.7" and handed back as 7 / 10.0. Rounding matters, as a product a hair below 7 would be
    // cut to 6.
    slider(t.text(tx::coreUploadsOpacity), "uploads-opacity", 1, 9, static_cast<int>(std::lround(c->opacity() * 10)),
           [c](int v) { c->setOpacity(v / 10.0); }, [](int v) { return QString::number(v / 10.0, 'f', 1); });
    slider(t.text(tx::coreUploadsThickness), "uploads-thickness", 2, 30, static_cast<int>(std::lround(c->thickness())),
           [c](int v) { c->setThickness(v); }, [](int v) { return QString::number(v); });
    m_body->addWidget(tools);
    m_body->addWidget(new UploadsDrawArea(c, parent));
    auto* drawRow = new QHBoxLayout;
    // Adding to the list is offered for new pictures only, not while the region of a stored one is
    // edited.
    if (!c->editingId())
      drawRow->addWidget(uploadsButton(t.text(tx::coreUploadsAddToList), [c] { c->savePending(); }, "uploads-add-to-list", parent));
    drawRow->addWidget(uploadsButton(t.text(tx::commonCancel), [c] { c->cancelDrawing(); }, "uploads-cancel-drawing", parent,
                                     HalvixButtonVariant::ghost));
    drawRow->addStretch(1);
    m_body->addLayout(drawRow);
  }

  // Lists the waiting entries of all labels, unlike the cards above, which keep to the chosen one.
  // Each card therefore names its label and type.
  if (!c->queue().isEmpty()) {
    auto* d2 = new QFrame(parent);
    d2->setFrameShape(QFrame::HLine);
    m_body->addWidget(d2);
    m_body->addWidget(uploadsText(t.text(tx::coreUploadsPendingUploads), parent, "uploads-pending-heading", true));
    auto* queueBox = new QWidget(parent);
    queueBox->setObjectName(QStringLiteral("uploads-queue"));
    auto* qf = new HalvixFlowLayout(8, 8, queueBox);
    for (const TrainingPendingEntry& e : c->queue()) {
      if (!e.readable()) continue;
      auto* card = new QWidget(queueBox);
      card->setObjectName(QStringLiteral("uploads-queue-entry"));
      auto* col = new QVBoxLayout(card);
      auto* th = static_cast<UploadsThumb*>(thumb(e.bytes, {}, e.points, e.shape, e.color, e.opacity, e.drawSize, QSize(100, 100),
                                                  4, 6, false, "uploads-queue-thumb"));
      th->setParent(card);
      const QString id = e.id;
      // A tap loads the entry back into the drawing area. It is named by its id, so the handler
      // does not depend on its place in the queue.
      th->onTap = [c, id] { c->loadEntryForDrawing(id); };
      col->addWidget(th);
      col->addWidget(uploadsText(t.text(tx::coreUploadsLabelType, e.label, uploadsTypeName(t, e.type)), card, "uploads-queue-label",
                                 false, 12));
      auto* remove = uploadsButton(t.text(tx::coreUploadsRemove), [c, id] { c->removeEntry(id); }, "uploads-queue-remove", card,
                                   HalvixButtonVariant::ghost);
      // Entries cannot be removed from here while an upload is working through the queue.
      remove->setEnabled(!c->uploading());
      col->addWidget(remove);
      qf->addWidget(card);
    }
    m_body->addWidget(queueBox);
    if (c->uploading()) {
      auto* bar = new HalvixProgressBar(c->uploadProgress(), QString(), parent);
      // The progress handler in the constructor finds the bar by this name, so the two have to
      // stay the same.
      bar->setObjectName(QStringLiteral("uploads-progress"));
      m_body->addWidget(bar);
    }
    auto* upRow = new QHBoxLayout;
    auto* one = uploadsButton(t.text(tx::coreUploadsUploadThisLabel), [c] {
      fireAndForget(c->uploadPendingForCurrentLabel(), QStringLiteral("uploads.uploadLabel"));
    }, "uploads-upload-label", parent);
    auto* all = uploadsButton(t.text(tx::coreUploadsUploadAllLabels), [c] {
      fireAndForget(c->uploadPending(), QStringLiteral("uploads.uploadAll"));
    }, "uploads-upload-all", parent);
    // Both are disabled during an upload, so a second one cannot be started from here; the cancel
    // button takes its place beside them for that time.
    one->setEnabled(!c->uploading());
    all->setEnabled(!c->uploading());
    upRow->addWidget(one);
    upRow->addWidget(all);
    if (c->uploading())
      upRow->addWidget(uploadsButton(t.text(tx::commonCancel), [c] { c->cancelUpload(); }, "uploads-cancel-upload", parent,
                                     HalvixButtonVariant::ghost));
    upRow->addStretch(1);
    m_body->addLayout(upRow);
  }
  if (!c->pictures().isEmpty())
    m_body->addWidget(uploadsButton(t.text(tx::coreUploadsDeleteByLabelType), [c] {
      fireAndForget(c->bulkDelete(), QStringLiteral("uploads.bulkDelete"));
    }, "uploads-delete-by-label", parent, HalvixButtonVariant::danger), 0, Qt::AlignLeft);
  // Takes up the spare height, so that a short page stays at the top.
  m_body->addStretch(1);
}

// Registers the builder that wraps the screen in the dashboard's scaffold, and adds an entry for
// the page to the configuration placeholder. The route given here as current and the one in the
// entry must stay the same.
void UploadsScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("UploadsScreen"), [](const RouteTarget&, Route&) -> QWidget* {
    auto* screen = new UploadsScreen();
    DashboardScaffoldOptions options;
    options.title = AppLocalizations::of(screen).text(tx::coreUploadsTitle);
    options.currentRoute = QStringLiteral("/dashboard/upload");
    options.body = screen;
    // The refresh handler is kept by the scaffold and may be called after the screen is gone, so
    // it holds a guarded pointer. A refresh calls fetchPictures alone; bootstrap is not run again.
    QPointer<UploadsScreen> target(screen);
    options.onRefresh = [target] {
      if (target) fireAndForget(target->controller()->fetchPictures(), QStringLiteral("uploads.refresh"));
    };
    return new DashboardScaffold(std::move(options));
  });
  // Listed beside the detector whose pictures it collects.
  ComingSoonEntry entry = ComingSoonEntry::route(QStringLiteral("train-model"), QStringLiteral("camera"),
                                                 [](const AppLocalizations& t) { return t.text(tx::coreUploadsTitle); },
                                                 QStringLiteral("/dashboard/upload"));
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/configuration"), entry);
}
