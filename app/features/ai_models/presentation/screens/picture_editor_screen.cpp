#include "features/ai_models/presentation/screens/picture_editor_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/auth/auth_storage.h"
#include "features/ai_models/presentation/widgets/region_overlay.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

// The image, fitted, with the region over it; mouse input draws.
class PictureEditorScreen::Canvas final : public QWidget {
public:
  explicit Canvas(PictureEditorScreen* owner) : QWidget(owner), m_owner(owner) {
    setObjectName(QStringLiteral("picture-editor-canvas"));
    setMinimumSize(320, 240);
    setCursor(Qt::CrossCursor);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), hv(this).surfaceAlt);
    const QRectF box = imageBox();
    if (!m_owner->m_image.isNull()) p.drawImage(box, m_owner->m_image);
    const RegionStyle style{m_owner->m_request.color, m_owner->m_request.opacity, m_owner->m_request.strokeWidth};
    const QSizeF space = m_owner->m_image.isNull() ? QSizeF(224, 224) : QSizeF(m_owner->m_image.size());
    if (m_owner->m_request.shape == u"box")
      RegionOverlay::paintBox(p, box, m_owner->m_points, space, style, RegionFit::fill);
    else
      RegionOverlay::paintPolyline(p, box, m_owner->m_points, space, style, RegionFit::fill);
  }
  void mousePressEvent(QMouseEvent* e) override {
    const std::optional<Point> at = toImage(e->position());
    if (!at) return;
    if (m_owner->m_request.shape == u"box") {
      m_owner->m_points = {*at, *at};
    } else {
      // The first click starts a new outline in place of the one it opened with.
      if (m_fresh) m_owner->m_points.clear();
      m_owner->m_points.append(*at);
    }
    m_fresh = false;
    update();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (m_owner->m_request.shape != u"box" || m_owner->m_points.size() != 2) return;
    if (const std::optional<Point> at = toImage(e->position())) {
      m_owner->m_points[1] = *at;
      update();
    }
  }

private:
  QRectF imageBox() const {
    const QSizeF image = m_owner->m_image.isNull() ? QSizeF(224, 224) : QSizeF(m_owner->m_image.size());
    const RegionMapping m = RegionMapping::of(RegionFit::contain, size(), image);
    return QRectF(m.dx, m.dy, image.width() * m.sx, image.height() * m.sy);
  }
  std::optional<Point> toImage(const QPointF& pos) const {
    const QRectF box = imageBox();
    if (!box.contains(pos) || box.width() <= 0 || box.height() <= 0) return std::nullopt;
    const QSizeF image = m_owner->m_image.isNull() ? QSizeF(224, 224) : QSizeF(m_owner->m_image.size());
    return Point{(pos.x() - box.left()) * image.width() / box.width(), (pos.y() - box.top()) * image.height() / box.height()};
  }
  PictureEditorScreen* m_owner;
  bool m_fresh = true;
};

QCoro::Task<QVariantMap> PictureEditorScreen::open(Navigator& navigator, PictureEditorRequest request) {
  auto route = std::make_unique<Route>(
      RouteSettings{},
      [request](Route&) -> QWidget* {
        auto* screen = new PictureEditorScreen(request);
        QPointer<PictureEditorScreen> held(screen);
        connect(screen, &PictureEditorScreen::finished, screen, [held](QVariantMap answer) {
          Route* r = held ? Route::of(held) : nullptr;
          Navigator* n = r ? r->navigator() : nullptr;
          if (n && r->isCurrent()) n->pop(answer.isEmpty() ? QVariant() : QVariant(answer));
        });
        return screen;
      },
      Route::Kind::page, RouteTransition::fade());
  route->setTypeName(QStringLiteral("PictureEditorScreen"));
  const QVariant answer = co_await navigator.pushRoute(std::move(route));
  co_return answer.toMap();
}

PictureEditorScreen::PictureEditorScreen(PictureEditorRequest request, QWidget* parent)
    : QWidget(parent), m_request(std::move(request)) {
  setObjectName(QStringLiteral("picture-editor"));
  m_image = QImage::fromData(m_request.bytes);
  // The given points live in the given size; the editor works in the image's own.
  m_points = m_request.points;
  if (m_request.imageSize && !m_image.isNull() && m_request.imageSize->width() > 0 && m_request.imageSize->height() > 0 &&
      QSizeF(m_image.size()) != *m_request.imageSize) {
    const double fx = m_image.width() / m_request.imageSize->width();
    const double fy = m_image.height() / m_request.imageSize->height();
    for (Point& p : m_points) p = Point{p.x * fx, p.y * fy};
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  auto* title = new HalvixTextLabel(this);
  title->setObjectName(QStringLiteral("picture-editor-title"));
  title->setTextFormat(Qt::PlainText);
  title->setText(m_request.label.isEmpty() ? t.aiDetectorEmptyLabel() : m_request.label + QStringLiteral(" (") + m_request.type + u')');
  column->addWidget(title);
  m_canvas = new Canvas(this);
  column->addWidget(m_canvas, 1);
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("picture-editor-status"));
  m_status->setTextFormat(Qt::PlainText);
  column->addWidget(m_status);
  auto* row = new QHBoxLayout;
  auto* cancelButton = new HalvixButton(t.commonCancel(), [this] { cancel(); }, HalvixButtonVariant::ghost, HalvixButtonSize::sm, this);
  cancelButton->setObjectName(QStringLiteral("picture-editor-cancel"));
  auto* draft = new HalvixButton(t.pictureEditorSaveDraft(), [this] { saveAsDraft(); }, HalvixButtonVariant::secondary,
                                 HalvixButtonSize::sm, this);
  draft->setObjectName(QStringLiteral("picture-editor-save-draft"));
  auto* saveButton = new HalvixButton(t.commonSave(), [this] { fireAndForget(save(), QStringLiteral("pictureEditor.save")); },
                                      HalvixButtonVariant::primary, HalvixButtonSize::sm, this);
  saveButton->setObjectName(QStringLiteral("picture-editor-save"));
  row->addWidget(cancelButton);
  row->addStretch(1);
  row->addWidget(draft);
  row->addWidget(saveButton);
  column->addLayout(row);
}

PictureEditorScreen::~PictureEditorScreen() { *m_alive = false; }

void PictureEditorScreen::setPoints(QList<Point> points) {
  m_points = std::move(points);
  m_canvas->update();
}

QString PictureEditorScreen::statusText() const { return m_status->text(); }

bool PictureEditorScreen::hasRegion() const { return m_request.shape == u"box" ? m_points.size() >= 2 : m_points.size() >= 3; }

QVariantMap PictureEditorScreen::pendingAnswer() const {
  if (!hasRegion()) return {};
  QVariantList points;
  for (const Point& p : m_points) points.append(QVariantMap{{QStringLiteral("x"), p.x}, {QStringLiteral("y"), p.y}});
  const QColor c = m_request.color;
  QVariantMap pending{{QStringLiteral("bytes"), m_request.bytes},
                      {QStringLiteral("label"), m_request.label},
                      {QStringLiteral("type"), m_request.type},
                      {QStringLiteral("points"), points},
                      {QStringLiteral("drawWidth"), static_cast<double>(m_image.width())},
                      {QStringLiteral("drawHeight"), static_cast<double>(m_image.height())},
                      {QStringLiteral("shape"), m_request.shape},
                      {QStringLiteral("colorHex"), QStringLiteral("#%1%2%3")
                                                       .arg(c.red(), 2, 16, QLatin1Char('0'))
                                                       .arg(c.green(), 2, 16, QLatin1Char('0'))
                                                       .arg(c.blue(), 2, 16, QLatin1Char('0'))
                                                       .toUpper()},
                      {QStringLiteral("opacity"), m_request.opacity}};
  if (!m_request.editingId.isEmpty()) pending.insert(QStringLiteral("editingId"), m_request.editingId);
  return QVariantMap{{QStringLiteral("pending"), pending}};
}

QCoro::Task<> PictureEditorScreen::save() {
  const auto alive = m_alive;
  const AppLocalizations& t = AppLocalizations::of(this);
  if (!hasRegion()) {
    m_status->setText(t.pictureEditorDrawFirst());
    co_return;
  }
  if (m_request.editingId.isEmpty()) {
    finish(pendingAnswer());
    co_return;
  }
  try {
    const AuthSession session = co_await AuthStorage::read();
    if (!*alive) co_return;
    const QVariantMap pending = pendingAnswer().value(QStringLiteral("pending")).toMap();
    const QString userId = session.userId.value_or(QString());
    const QString editingId = m_request.editingId;
    const QList<Point> points = m_points;
    const QString color = pending.value(QStringLiteral("colorHex")).toString();
    const QString shape = m_request.shape;
    const QString type = m_request.type;
    const double height = m_image.height();
    const double width = m_image.width();
    const double opacity = m_request.opacity;
    co_await PicturesService::updateBoundingBox(userId, editingId, points, color, shape, type, height, width, opacity);
  } catch (const std::exception&) {
    if (*alive) m_status->setText(t.aiDetectorUpdateFailed());
    co_return;
  }
  if (!*alive) co_return;
  finish(QVariantMap{{QStringLiteral("updated"), true}});
}

void PictureEditorScreen::saveAsDraft() {
  if (!hasRegion()) {
    m_status->setText(AppLocalizations::of(this).pictureEditorDrawFirst());
    return;
  }
  finish(pendingAnswer());
}

void PictureEditorScreen::cancel() { finish({}); }

void PictureEditorScreen::finish(QVariantMap answer) {
  if (m_finished) return;
  m_finished = true;
  Q_EMIT finished(std::move(answer));
}
