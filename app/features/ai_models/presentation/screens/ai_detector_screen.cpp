/*
 * Draws the AI detector page as three tabs, pictures, training and runner, over one controller
 * that holds the state. The build functions make the lasting widgets, once per language, and the
 * render functions fill them from the controller, making label rows, the model picker and the
 * model details anew each time. A user's action calls the controller, its changed signal queues
 * one render, and the render reads the new state. Input fields write to the controller as they are
 * edited, which lets retranslate discard the pages and refill them. The runner tab follows the
 * runner service's own signals as well.
 */
#include "features/ai_models/presentation/screens/ai_detector_screen.h"

#include "core/app_root/account_session.h"
#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_flow_layout.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/cameras/local_ai_runner_service.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/utils/number_text.h"
#include "core/shared/widgets/camera_capture_screen.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/shared/widgets/picture_editor_screen.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "features/ai_models/presentation/controller/detector_labels.h"
#include "features/ai_models/presentation/widgets/detector_thumb.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"
#include "platform/gallery_picker.h"

#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>

namespace {

constexpr const char* detectorRoute = "/dashboard/ai-detector";
// A row draws at most this many server pictures; number 101 and later stay undrawn. Drafts have no
// such limit.
constexpr int maxRowPictures = 100;
const QSize thumbSize(120, 90);

// The text is plain, so a label typed as "<b>x</b>" shows its characters instead of turning bold.
// The colour is looked up through parent, which also owns the label.
QLabel* detectorLabel(const QString& text, QWidget* parent, const char* name, int weight = 400, qreal px = 14) {
  auto* label = new HalvixTextLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setText(text);
  label->setObjectName(QString::fromLatin1(name));
  HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), weight, px), hv(parent).text);
  return label;
}

HalvixButton* detectorButton(const QString& text, std::function<void()> onPressed, const QString& name, QWidget* parent,
                             HalvixButtonVariant variant = HalvixButtonVariant::secondary) {
  auto* b = new HalvixButton(text, std::move(onPressed), variant, HalvixButtonSize::sm, parent);
  b->setObjectName(name);
  return b;
}

// Puts body in a scroll area that moves only up and down: the body is resized with the viewport,
// so wrapping labels break their lines instead of needing a sideways scroll. The scroll area takes
// ownership of body, so callers may create it without a parent.
QScrollArea* detectorScroll(QWidget* body, const char* name, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(QString::fromLatin1(name));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(body);
  return scroll;
}

// A row's title area: a click opens or closes the row.
class DetectorTapArea final : public QWidget {
public:
  DetectorTapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    HalvixAccessibility::pressedByClick(this);
  }

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    // Counts as a tap only when the left button is released inside the area, so a press can be
    // called off by dragging out before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

// Only the two types the page offers are translated; any other type is shown as it is stored.
QString typeText(const AppLocalizations& t, const QString& type) {
  if (type == u"face") return t.text(tx::aiDetectorTypeFace);
  if (type == u"object") return t.text(tx::aiDetectorTypeObject);
  return type;
}

}  // namespace

// The order of the steps matters. The pages are built before the first render, because the render
// functions use their widgets unchecked, and the changed signal is connected before start, so that
// no change announced by it is missed.
AiDetectorScreen::AiDetectorScreen(AiDetectorPorts ports, LocalAiRunnerService* runner, QWidget* parent)
    : QWidget(parent), m_runner(runner) {
  setObjectName(QStringLiteral("ai-detector-screen"));
  m_sinceOpened.start();
  // A runner passed in wins, and the shared one is used only when an account session exists. With
  // neither, m_runner stays null, so each use of it has to test for that.
  if (!m_runner && AccountSession::currentIfAny()) m_runner = &LocalAiRunnerService::instance();
  m_controller = new AiDetectorController(fillPorts(std::move(ports)), this);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_tabs = new QTabBar(this);
  m_tabs->setObjectName(QStringLiteral("ai-detector-tabs"));
  m_tabs->setExpanding(true);
  m_tabs->setDrawBase(false);
  m_tabs->addTab(t.text(tx::aiDetectorTabPictures));
  m_tabs->addTab(t.text(tx::aiDetectorTabTrainModel));
  m_tabs->addTab(t.text(tx::aiDetectorTabAiRunner));
  column->addWidget(m_tabs);
  auto* divider = new QWidget(this);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:%1;").arg(hv(this).border.name(QColor::HexArgb)));
  column->addWidget(divider);
  m_pages = new QStackedWidget(this);
  m_pages->addWidget(buildPicturesTab());
  m_pages->addWidget(buildTrainingTab());
  m_pages->addWidget(buildRunnerTab());
  column->addWidget(m_pages, 1);
  // The link runs one way, from the tabs to the pages, so taking pages out in retranslate does not
  // move the selected tab.
  connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
  connect(m_controller, &AiDetectorController::changed, this, [this] { scheduleRender(); });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { retranslate(); });
  m_controller->start();
  renderNow();
}

// Thumbnail fetches hold a copy of this flag and look at it when they resume, so one that ends
// after the screen is gone does not touch it.
AiDetectorScreen::~AiDetectorScreen() { *m_alive = false; }

void AiDetectorScreen::retranslate() {
  // The pages are made again in the new language; the controller keeps the state.
  const AppLocalizations& t = AppLocalizations::of(this);
  m_tabs->setTabText(0, t.text(tx::aiDetectorTabPictures));
  m_tabs->setTabText(1, t.text(tx::aiDetectorTabTrainModel));
  m_tabs->setTabText(2, t.text(tx::aiDetectorTabAiRunner));
  // Remembered before the pages go: removing them changes the stack's index, and the first page
  // added again becomes the current one.
  const int current = m_pages->currentIndex();
  while (QWidget* page = m_pages->widget(0)) {
    m_pages->removeWidget(page);
    page->deleteLater();
  }
  m_pages->addWidget(buildPicturesTab());
  m_pages->addWidget(buildTrainingTab());
  m_pages->addWidget(buildRunnerTab());
  m_pages->setCurrentIndex(current);
  // The new fields start empty or on their first entry, so the controller's copies are put back.
  // This works because each field writes to the controller on every edit; a field added without
  // that link would lose its content here.
  m_newLabel->setText(m_controller->newLabelText());
  // findData answers -1 for a value that is not in the list; max turns that into 0, the first
  // entry, since -1 would leave the combo box blank.
  m_newType->setCurrentIndex(std::max(0, m_newType->findData(m_controller->newLabelType())));
  m_trainOn->setCurrentIndex(std::max(0, m_trainOn->findData(m_controller->trainLocation())));
  m_notes->setPlainText(m_controller->trainNotes());
  renderNow();
}

// Gives each port left empty its real implementation and keeps the ones passed in. The lambdas
// that need the screen hold it as a QPointer, because they are called later from coroutines: they
// test it first and, when it is gone, answer as if the user had cancelled.
AiDetectorPorts AiDetectorScreen::fillPorts(AiDetectorPorts ports) {
  QPointer<AiDetectorScreen> self(this);
  if (!ports.chooseSource) {
    ports.chooseSource = [self]() -> QCoro::Task<QString> {
      if (!self) co_return QString();
      const AppLocalizations& t = AppLocalizations::of(self);
      const QString gallery = t.text(tx::aiDetectorChooseGallery);
      const QString camera = t.text(tx::aiDetectorTakePhoto);
      const QString cancel = t.text(tx::commonCancel);
      HalvixBottomSheet::ContentBuilder build = [gallery, camera, cancel](const HalvixOverlayPresenter::Close& close) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("ai-detector-source-sheet"));
        auto* col = new QVBoxLayout(box);
        col->addWidget(detectorButton(gallery, [close] { close(QStringLiteral("gallery")); },
                                      QStringLiteral("ai-detector-source-gallery"), box, HalvixButtonVariant::ghost));
        col->addWidget(detectorButton(camera, [close] { close(QStringLiteral("camera")); },
                                      QStringLiteral("ai-detector-source-camera"), box, HalvixButtonVariant::ghost));
        col->addWidget(detectorButton(cancel, [close] { close(QStringLiteral("cancel")); },
                                      QStringLiteral("ai-detector-source-cancel"), box, HalvixButtonVariant::ghost));
        return box;
      };
      const std::optional<QVariant> chosen = co_await HalvixBottomSheet::show(self.data(), build, QString());
      co_return chosen ? chosen->toString() : QString();
    };
  }
  if (!ports.takePhoto) {
    ports.takePhoto = [self]() -> QCoro::Task<std::optional<QByteArray>> {
      Navigator* nav = self ? Navigator::of(self) : nullptr;
      if (!nav) co_return std::nullopt;
      const std::optional<QByteArray> still = co_await CameraCaptureScreen::pick(*nav, true);
      co_return still;
    };
  }
  if (!ports.pickImage) {
    ports.pickImage = []() -> QCoro::Task<std::optional<QByteArray>> {
      const std::optional<QString> path = co_await GalleryPicker::instance().pickImage(4096, 95);
      if (!path) co_return std::nullopt;
      QFile file(*path);
      // A cancelled pick answers none, but a picked file that cannot be opened throws, so the
      // caller can tell a failure from a change of mind.
      if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("picked picture unreadable");
      const QByteArray bytes = file.readAll();
      co_return bytes;
    };
  }
  if (!ports.openEditor) {
    ports.openEditor = [self](PictureEditorRequest request) -> QCoro::Task<QVariantMap> {
      Navigator* nav = self ? Navigator::of(self) : nullptr;
      if (!nav) co_return QVariantMap();
      const QVariantMap answer = co_await PictureEditorScreen::open(*nav, request);
      co_return answer;
    };
  }
  if (!ports.confirm) {
    ports.confirm = [self](QString title, QString body) -> QCoro::Task<bool> {
      if (!self) co_return false;
      auto* text = new QLabel(body);
      text->setObjectName(QStringLiteral("ai-detector-confirm-body"));
      text->setTextFormat(Qt::PlainText);
      text->setWordWrap(true);
      HalvixDialog::Options options;
      options.confirmVariant = HalvixButtonVariant::danger;
      // The confirming button always reads Delete and has the danger look, so this port fits
      // deletions only; another kind of question would need its own label.
      const QString confirmLabel = AppLocalizations::of(self).text(tx::commonDelete);
      const std::optional<bool> yes = co_await HalvixDialog::show<bool>(self.data(), title, text, confirmLabel, options);
      co_return yes.value_or(false);
    };
  }
  if (!ports.editLabel) {
    ports.editLabel = [self](LabelType current, bool typeLocked) -> QCoro::Task<std::optional<LabelType>> {
      if (!self) co_return std::nullopt;
      const AppLocalizations& t = AppLocalizations::of(self);
      auto* box = new QWidget;
      auto* col = new QVBoxLayout(box);
      auto* name = new QLineEdit(current.label, box);
      name->setObjectName(QStringLiteral("ai-detector-rename-label"));
      name->setPlaceholderText(t.text(tx::aiDetectorLabelField));
      auto* type = new QComboBox(box);
      type->setObjectName(QStringLiteral("ai-detector-rename-type"));
      type->addItem(t.text(tx::aiDetectorTypeFace), QStringLiteral("face"));
      type->addItem(t.text(tx::aiDetectorTypeObject), QStringLiteral("object"));
      type->setCurrentIndex(std::max(0, type->findData(current.type)));
      type->setEnabled(!typeLocked);
      col->addWidget(name);
      col->addSpacing(8);
      col->addWidget(new QLabel(t.text(tx::aiDetectorTypeField), box));
      col->addWidget(type);
      // Shared between this coroutine and the dialog's callback. onConfirm copies the fields at
      // the moment of confirming, so nothing reads the line edit or the combo box after the dialog
      // has closed, when they may be gone.
      auto picked = std::make_shared<std::optional<LabelType>>();
      HalvixDialog::Options options;
      options.onConfirm = [picked, name, type] { *picked = LabelType{name->text(), type->currentData().toString()}; };
      const QString title = t.text(tx::aiDetectorUpdateLabelTypeTitle);
      const QString save = t.text(tx::commonSave);
      const std::optional<bool> yes = co_await HalvixDialog::show<bool>(self.data(), title, box, save, options);
      if (!yes.value_or(false)) co_return std::nullopt;
      const std::optional<LabelType> answer = *picked;
      co_return answer;
    };
  }
  return ports;
}

// Any number of changed signals before the event loop runs again lead to one render: of three in a
// row, the second and third find m_renderQueued set and return. The delay also lets a button's
// handler finish before the row that holds the button is replaced.
void AiDetectorScreen::scheduleRender() {
  if (m_renderQueued) return;
  m_renderQueued = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before rendering, so a change announced during the render queues another one.
    m_renderQueued = false;
    renderNow();
  });
}

void AiDetectorScreen::renderNow() {
  renderPictures();
  renderTraining();
  renderRunner();
}

// Fades box up to full from where an earlier fade had got to. doneMs is the time already spent and
// must be below fadeMs: with a quarter of fadeMs gone, the box starts at opacity 0.25 and takes
// the other three quarters to reach 1. The box owns the effect and the animation, so throwing the
// box away in a redraw ends both.
void AiDetectorScreen::fadeIn(QWidget* box, qint64 doneMs) {
  const qreal from = qreal(doneMs) / fadeMs;
  auto* effect = new QGraphicsOpacityEffect(box);
  effect->setOpacity(from);
  box->setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", box);
  fade->setDuration(int(fadeMs - doneMs));
  fade->setStartValue(from);
  fade->setEndValue(1.0);
  // Once shown in full the box paints without the effect again.
  connect(fade, &QPropertyAnimation::finished, box, [box] { box->setGraphicsEffect(nullptr); });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Empties a column before it is filled again. takeAt hands over the layout item, so it is deleted
// here. The widget is hidden at once because deleteLater removes it only when the event loop runs,
// and until then it would still be painted beside its replacement. Only widgets directly in the
// column are removed: those inside a nested layout would stay behind, so the render functions add
// widgets, not layouts, to these columns.
void AiDetectorScreen::clearColumn(QVBoxLayout* column) {
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

// ------------------------------------------------------------- pictures

QWidget* AiDetectorScreen::buildPicturesTab() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* page = new QWidget(this);
  auto* stack = new QVBoxLayout(page);
  stack->setContentsMargins(0, 0, 0, 0);
  // The spinner and the list share the page's layout; renderPictures shows one of them at a time.
  auto* spinner = new HalvixSpinner(28, page);
  spinner->setFixedSize(28, 28);
  spinner->setObjectName(QStringLiteral("ai-detector-labels-spinner"));
  m_picturesSpinner = spinner;
  stack->addWidget(spinner, 0, Qt::AlignCenter);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(12, 12, 12, 24);
  column->setSpacing(10);

  auto* header = new QWidget;
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->addWidget(detectorLabel(t.text(tx::aiDetectorSetLabelAndType), header, "ai-detector-set-label", 700, 15));
  auto* fieldRow = new QHBoxLayout;
  m_newLabel = new QLineEdit(header);
  m_newLabel->setObjectName(QStringLiteral("ai-detector-new-label"));
  m_newLabel->setPlaceholderText(t.text(tx::aiDetectorLabelField));
  m_newLabel->setAccessibleName(t.text(tx::aiDetectorLabelField));
  connect(m_newLabel, &QLineEdit::textChanged, this, [this](const QString& text) { m_controller->setNewLabelText(text); });
  m_newType = new QComboBox(header);
  m_newType->setObjectName(QStringLiteral("ai-detector-new-type"));
  m_newType->addItem(t.text(tx::aiDetectorTypeFace), QStringLiteral("face"));
  m_newType->addItem(t.text(tx::aiDetectorTypeObject), QStringLiteral("object"));
  // Connected after the items are in: the first item added to an empty combo box becomes current
  // and signals it, which would overwrite the controller's type with "face" when retranslate
  // builds this page again.
  connect(m_newType, &QComboBox::currentIndexChanged, this,
          [this] { m_controller->setNewLabelType(m_newType->currentData().toString()); });
  fieldRow->addWidget(m_newLabel, 1);
  fieldRow->addWidget(m_newType);
  headerColumn->addLayout(fieldRow);
  auto* actions = new QHBoxLayout;
  auto* create = detectorButton(t.text(tx::aiDetectorCreateEmptyLabel), [this] {
    m_controller->createEmptyLabel();
    // The field is cleared only when the controller has emptied its own copy; a text it held on to
    // stays visible for correction.
    if (m_controller->newLabelText().isEmpty()) m_newLabel->clear();
  }, QStringLiteral("ai-detector-create-label"), header);
  create->setIcon(NavGlyphs::icon(QStringLiteral("add"), 16, hv(this).text));
  actions->addWidget(create);
  m_uploadAll = detectorButton(t.text(tx::aiDetectorUploadAllPendingAll), [this] {
    fireAndForget(m_controller->uploadAllPendingForAll(), QStringLiteral("aiDetector.uploadAll"));
  }, QStringLiteral("ai-detector-upload-all"), header, HalvixButtonVariant::primary);
  m_uploadAll->setIcon(NavGlyphs::icon(QStringLiteral("send"), 16, hv(this).text));
  actions->addWidget(m_uploadAll);
  actions->addStretch(1);
  headerColumn->addLayout(actions);
  auto* headerCard = new HvSurface(header, body);
  headerCard->setObjectName(QStringLiteral("ai-detector-header-card"));
  column->addWidget(headerCard);

  // The rows get a container of their own, so that clearing them leaves the header card and
  // whatever is typed in it alone.
  auto* rows = new QWidget(body);
  m_rows = new QVBoxLayout(rows);
  m_rows->setContentsMargins(0, 0, 0, 0);
  m_rows->setSpacing(10);
  column->addWidget(rows);
  column->addStretch(1);
  m_picturesList = detectorScroll(body, "ai-detector-pictures", page);
  stack->addWidget(m_picturesList, 1);
  return page;
}

// While labels load, only visibility changes: the header and the rows of the last render stay as
// they are, hidden. Otherwise all rows are made anew from the controller's list, so a row widget
// must not hold state that has to outlive a redraw; that belongs in the controller or in
// m_rowStates.
void AiDetectorScreen::renderPictures() {
  const bool loading = m_controller->loadingLabels();
  m_picturesSpinner->setVisible(loading);
  m_picturesList->setVisible(!loading);
  if (loading) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  m_uploadAll->setVisible(m_controller->hasAnyDrafts());
  m_uploadAll->setLabel(m_controller->uploadingAll() ? t.text(tx::aiDetectorUploading) : t.text(tx::aiDetectorUploadAllPendingAll));
  m_uploadAll->setLoading(m_controller->uploadingAll());
  // Disabled for any send, not only this one, so that two runs are not started side by side from
  // the page.
  m_uploadAll->setEnabled(!m_controller->anySendRunning());
  QWidget* parent = m_rows->parentWidget();
  clearColumn(m_rows);
  for (const LabelType& label : m_controller->labels()) m_rows->addWidget(labelCard(label, parent));
}

// Builds one label's card: the title area and its icons on top, then a body that depends on
// whether the row is closed, loading or filled. The handlers capture the controller and a copy of
// the label, since they run long after this call, when the reference passed in may no longer be
// valid.
QWidget* AiDetectorScreen::labelCard(const LabelType& label, QWidget* parent) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const QString key = DetectorLabels::keyFor(label);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setSpacing(8);
  auto* tile = new QHBoxLayout;
  auto* self = m_controller;
  auto* tap = new DetectorTapArea([self, label] { fireAndForget(self->toggleExpand(label), QStringLiteral("aiDetector.expand")); },
                                  content);
  tap->setObjectName(QStringLiteral("ai-detector-row-tile"));
  auto* titles = new QVBoxLayout(tap);
  titles->setContentsMargins(0, 0, 0, 0);
  titles->addWidget(detectorLabel(label.label.isEmpty() ? t.text(tx::aiDetectorEmptyLabel) : label.label, tap, "ai-detector-row-title", 600, 15));
  titles->addWidget(detectorLabel(typeText(t, label.type), tap, "ai-detector-row-type", 400, 13));
  tile->addWidget(tap, 1);
  const QString shownName = label.label.isEmpty() ? t.text(tx::aiDetectorEmptyLabel) : label.label;
  // Each row's icons say what they do to which label.
  auto icon = [&](const QString& glyph, const QString& name, const QColor& color, const QString& does,
                  std::function<void()> onTap) {
    auto* b = new HalvixButton(QString(), std::move(onTap), HalvixButtonVariant::ghost, HalvixButtonSize::sm, content);
    b->setObjectName(name);
    b->setAccessibleName(t.text(tx::a11yControlFor, does, shownName));
    b->setIcon(NavGlyphs::icon(glyph, 18, color));
    tile->addWidget(b);
    return b;
  };
  icon(QStringLiteral("tune"), QStringLiteral("ai-detector-row-tune"), c.text, t.text(tx::aiDetectorUpdateLabelTypeTitle),
       [self, label] { fireAndForget(self->updateLabelAndType(label), QStringLiteral("aiDetector.rename")); });
  icon(QStringLiteral("camera"), QStringLiteral("ai-detector-row-add"), c.text, t.text(tx::aiDetectorAddPicture),
       [self, label] { fireAndForget(self->addPicture(label), QStringLiteral("aiDetector.add")); });
  icon(QStringLiteral("close"), QStringLiteral("ai-detector-row-delete"), c.alert, t.text(tx::commonDelete),
       [self, label] { fireAndForget(self->deleteLabel(label), QStringLiteral("aiDetector.deleteLabel")); })
      ->setToolTip(t.text(tx::commonDelete));
  const bool open = m_controller->isExpanded(label);
  HalvixButton* expand = icon(QStringLiteral("expand"), QStringLiteral("ai-detector-row-expand"), c.textMuted,
                              t.text(tx::aiDetectorTabPictures),
                              [self, label] { fireAndForget(self->toggleExpand(label), QStringLiteral("aiDetector.expand")); });
  expand->setProperty("open", open);
  // Open rows point the chevron up.
  if (open)
    expand->setIcon(QIcon(NavGlyphs::pixmap(QStringLiteral("expand"), 18, c.textMuted, devicePixelRatioF())
                              .transformed(QTransform().scale(1, -1))));
  column->addLayout(tile);
  // The row's body: nothing while closed, a spinner while its pictures
  // load, then the pictures; a change of state fades the new one in.
  const bool loadingRow = open && m_controller->loadingPicturesFor(label) && !m_controller->hasPicturesEntry(label);
  // 0 is closed, 1 loading, 2 open with content. A row that already has pictures stays at 2 while
  // they are loaded again, because loadingRow also asks that there is no entry yet, so a refresh
  // shows no spinner and starts no fade.
  const int state = !open ? 0 : loadingRow ? 1 : 2;
  auto* bodyBox = new QWidget(content);
  bodyBox->setObjectName(QStringLiteral("ai-detector-row-body"));
  auto* rowBody = new QVBoxLayout(bodyBox);
  rowBody->setContentsMargins(0, 0, 0, 0);
  rowBody->setSpacing(8);
  column->addWidget(bodyBox);
  bodyBox->setVisible(open);
  // Rows are built again on every redraw: one that comes while a fade runs
  // goes on with it from where it is.
  const qint64 now = m_sinceOpened.elapsed();
  RowState& shown = m_rowStates[key];
  // The clock restarts only when the state differs from the last one drawn. A row that changed at
  // 1000 ms and is drawn again at 1040 ms keeps the 1000 and passes 40 to fadeIn, provided 40 is
  // below fadeMs.
  if (shown.state != state) {
    shown.state = state;
    shown.changedAtMs = now;
  }
  if (open && now - shown.changedAtMs < fadeMs) fadeIn(bodyBox, now - shown.changedAtMs);
  if (loadingRow) {
    auto* spinner = new HalvixSpinner(20, content);
    spinner->setFixedSize(20, 20);
    spinner->setObjectName(QStringLiteral("ai-detector-row-spinner"));
    rowBody->addWidget(spinner, 0, Qt::AlignCenter);
  } else if (open) {
    const QList<PendingDraft> drafts = m_controller->draftsFor(label);
    const QList<PictureItem> pictures = m_controller->picturesFor(label);
    if (!drafts.isEmpty()) {
      rowBody->addWidget(detectorLabel(t.text(tx::aiDetectorPendingDrafts), content, "ai-detector-pending-heading", 700, 14));
      auto* flowBox = new QWidget(content);
      flowBox->setObjectName(QStringLiteral("ai-detector-drafts"));
      auto* flow = new HalvixFlowLayout(8, 8, flowBox);
      for (const PendingDraft& d : drafts) flow->addWidget(draftThumb(label, d, flowBox));
      rowBody->addWidget(flowBox);
      auto* line = new QWidget(content);
      line->setFixedHeight(1);
      line->setStyleSheet(QStringLiteral("background:%1;").arg(c.border.name(QColor::HexArgb)));
      rowBody->addWidget(line);
    }
    if (!pictures.isEmpty()) {
      auto* flowBox = new QWidget(content);
      flowBox->setObjectName(QStringLiteral("ai-detector-pictures-row"));
      auto* flow = new HalvixFlowLayout(8, 8, flowBox);
      // Prefetch gets the same first hundred that the loop draws, so no work goes to pictures that
      // stay undrawn.
      m_images.prefetch(pictures.mid(0, maxRowPictures));
      for (qsizetype i = 0; i < pictures.size() && i < maxRowPictures; ++i) flow->addWidget(pictureThumb(label, pictures[i], flowBox));
      rowBody->addWidget(flowBox);
    }
    if (pictures.isEmpty() && drafts.isEmpty())
      rowBody->addWidget(detectorLabel(t.text(tx::aiDetectorNoPicturesYet), content, "ai-detector-no-pictures", 400, 13));
    auto* buttons = new QHBoxLayout;
    auto* add = detectorButton(t.text(tx::aiDetectorAddPicture), [self, label] {
      fireAndForget(self->addPicture(label), QStringLiteral("aiDetector.add"));
    }, QStringLiteral("ai-detector-add-picture"), content);
    add->setIcon(NavGlyphs::icon(QStringLiteral("camera"), 16, c.text));
    buttons->addWidget(add);
    if (!drafts.isEmpty()) {
      // uploading marks the button of the label being sent, while anySendRunning disables the
      // button in every row; a row can therefore show its normal text and still be disabled.
      const bool uploading = m_controller->uploadingLabel(label);
      auto* send = detectorButton(uploading ? t.text(tx::aiDetectorUploading) : t.text(tx::aiDetectorUploadPending), [self, label] {
        fireAndForget(self->uploadAllPendingForLabel(label), QStringLiteral("aiDetector.uploadRow"));
      }, QStringLiteral("ai-detector-upload-pending"), content, HalvixButtonVariant::primary);
      send->setLoading(uploading);
      send->setEnabled(!m_controller->anySendRunning());
      buttons->addWidget(send);
    }
    buttons->addStretch(1);
    rowBody->addLayout(buttons);
  }
  auto* card = new HvSurface(content, parent);
  card->setObjectName(QStringLiteral("ai-detector-row:") + key);
  return card;
}

// Answers with the picture when it is in the cache or carries its bytes inline. Otherwise it
// starts a download if there is an address, and answers with an empty image for now; the end of
// the download puts the bytes in the cache and schedules a render, which calls this again. A
// picture with neither bytes nor address just gets the empty image.
QImage AiDetectorScreen::pictureImage(const PictureItem& picture) {
  if (m_images.contains(picture) || !AiDetectorController::inlineImage(picture).isEmpty()) return m_images.picture(picture);
  const QString cacheKey = PictureImageCache::keyOf(picture);
  if (!picture.imageUrl.isEmpty() && !m_fetching.contains(cacheKey)) {
    // Marked before the fetch begins, so redraws that come while it runs do not start another. The
    // mark is not taken off here afterwards, so an address is asked for once and not on every
    // redraw.
    m_fetching.insert(cacheKey, true);
    // The lambda captures nothing and gets all it needs as parameters: those are copied into the
    // coroutine's frame, while captures would live in the lambda object, which is gone when
    // pictureImage returns with the download still under way.
    auto fetch = [](AiDetectorScreen* screen, std::shared_ptr<bool> alive, PictureItem picture) -> QCoro::Task<> {
      std::optional<QByteArray> body;
      try {
        // The same plain GET the edit uses: no session token goes with it.
        const QUrl url(picture.imageUrl);
        body = co_await AiDetectorController::fetchPlain(url);
      } catch (const std::exception&) {
        // A picture that cannot be fetched keeps its empty block, as an image that fails to load does.
        body.reset();
      }
      // The flag is tested before screen is used, since the screen may have been destroyed during
      // the wait and a plain pointer does not tell.
      if (!*alive || !body) co_return;
      screen->m_images.insertFetched(picture, *body);
      screen->scheduleRender();
    };
    fireAndForget(fetch(this, m_alive, picture), QStringLiteral("aiDetector.thumb"));
  }
  return {};
}

QImage AiDetectorScreen::draftImage(const PendingDraft& draft) { return m_images.draft(draft); }

QWidget* AiDetectorScreen::pictureThumb(const LabelType& label, const PictureItem& picture, QWidget* parent) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("ai-detector-picture:") + picture.id);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  DetectorThumb::Region region;
  region.points = picture.points;
  // Both sides must be known; with one missing, the region's size keeps its default rather than a
  // half-filled one.
  if (picture.imageWidth && picture.imageHeight) region.imageSize = QSizeF(*picture.imageWidth, *picture.imageHeight);
  region.box = picture.shape == u"box";
  region.style = RegionStyle{DetectorLabels::fromHex(picture.colorHex), picture.opacity, 2};
  auto* thumb = new DetectorThumb(pictureImage(picture), region, thumbSize, box);
  thumb->setObjectName(QStringLiteral("ai-detector-thumb"));
  thumb->setEmptyText(AiDetectorController::hasImage(picture) ? QString() : t.text(tx::aiDetectorNoImage));
  // The tap, like the edit button, is there only for pictures with an image. hasImage counts an
  // address too, so both are offered before the download has finished.
  if (AiDetectorController::hasImage(picture)) thumb->setOnTap([this, picture] { previewPicture(picture); });
  column->addWidget(thumb);
  auto* buttons = new QHBoxLayout;
  auto* self = m_controller;
  auto* edit = detectorButton(t.text(tx::aiDetectorEdit), [self, label, picture] {
    fireAndForget(self->editPicture(label, picture), QStringLiteral("aiDetector.edit"));
  }, QStringLiteral("ai-detector-picture-edit"), box, HalvixButtonVariant::ghost);
  edit->setEnabled(AiDetectorController::hasImage(picture));
  const bool deleting = m_controller->deletingPicture(picture.id);
  auto* del = detectorButton(deleting ? t.text(tx::aiDetectorDeleting) : t.text(tx::commonDelete), [self, label, picture] {
    fireAndForget(self->deletePicture(label, picture.id), QStringLiteral("aiDetector.deletePicture"));
  }, QStringLiteral("ai-detector-picture-delete"), box, HalvixButtonVariant::danger);
  del->setLoading(deleting);
  buttons->addWidget(edit);
  buttons->addWidget(del);
  column->addLayout(buttons);
  return box;
}

void AiDetectorScreen::previewPicture(const PictureItem& picture) {
  DetectorThumb::Region region;
  region.points = picture.points;
  if (picture.imageWidth && picture.imageHeight) region.imageSize = QSizeF(*picture.imageWidth, *picture.imageHeight);
  region.box = picture.shape == u"box";
  region.style = RegionStyle{DetectorLabels::fromHex(picture.colorHex), picture.opacity, 3};
  auto* preview = new DetectorThumb(pictureImage(picture), region, QSize(360, 260));
  preview->setObjectName(QStringLiteral("ai-detector-preview"));
  // The screen and the content travel as parameters, which the coroutine's frame keeps, because
  // the lambda object goes out of scope as soon as previewPicture returns with the dialog still
  // open.
  auto show = [](QPointer<AiDetectorScreen> self, QWidget* content) -> QCoro::Task<> {
    if (!self) co_return;
    const QString title = self->windowTitle();
    const QString close = AppLocalizations::of(self).text(tx::commonCancel);
    (void)co_await HalvixDialog::show(self.data(), title, content, close);
  };
  fireAndForget(show(QPointer<AiDetectorScreen>(this), preview), QStringLiteral("aiDetector.preview"));
}

// Draws an unsent picture with its region and its edit, send and remove buttons. Unlike a server
// picture, a draft has its bytes at hand, so no download is involved, and the region's size is the
// draft's own drawSize.
QWidget* AiDetectorScreen::draftThumb(const LabelType& label, const PendingDraft& draft, QWidget* parent) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("ai-detector-draft:") + QString::number(draft.serial));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  DetectorThumb::Region region;
  region.points = draft.points;
  region.imageSize = draft.drawSize;
  region.box = draft.shape == u"box";
  region.style = RegionStyle{DetectorLabels::fromHex(draft.colorHex), draft.opacity, 2};
  auto* thumb = new DetectorThumb(draftImage(draft), region, thumbSize, box);
  thumb->setObjectName(QStringLiteral("ai-detector-draft-thumb"));
  thumb->setBadge(draft.isUpdate() ? t.text(tx::aiDetectorPendingUpdate) : t.text(tx::aiDetectorPending));
  column->addWidget(thumb);
  auto* flowBox = new QWidget(box);
  auto* flow = new HalvixFlowLayout(4, 4, flowBox);
  auto* self = m_controller;
  // The handlers keep the serial and not the draft or its position: by the time of a click the
  // controller's list may have changed, and the serial still names the same draft.
  const quint64 serial = draft.serial;
  // One send anywhere locks the buttons of all drafts, so a draft cannot be edited or removed from
  // the page while a run is working through the list. The draft's own uploading flag also sets the
  // send button's text and loading look.
  const bool busy = draft.uploading || m_controller->anySendRunning();
  auto* edit = detectorButton(t.text(tx::aiDetectorEdit), [self, label, serial] {
    fireAndForget(self->editDraft(label, serial), QStringLiteral("aiDetector.editDraft"));
  }, QStringLiteral("ai-detector-draft-edit"), flowBox, HalvixButtonVariant::ghost);
  auto* send = detectorButton(draft.uploading ? t.text(tx::aiDetectorUploading) : draft.isUpdate() ? t.text(tx::aiDetectorUpdate) : t.text(tx::aiDetectorUpload),
                              [self, label, serial] {
                                fireAndForget(self->uploadDraft(label, serial), QStringLiteral("aiDetector.sendDraft"));
                              },
                              QStringLiteral("ai-detector-draft-send"), flowBox, HalvixButtonVariant::primary);
  send->setLoading(draft.uploading);
  auto* remove = detectorButton(t.text(tx::aiDetectorRemove), [self, label, serial] { self->removeDraft(label, serial); },
                                QStringLiteral("ai-detector-draft-remove"), flowBox, HalvixButtonVariant::danger);
  for (HalvixButton* b : {edit, send, remove}) {
    b->setEnabled(!busy);
    flow->addWidget(b);
  }
  // A fixed width gives the flow layout a line to wrap at: 120 + 120 = 240 pixels, twice the
  // thumbnail's width.
  flowBox->setFixedWidth(thumbSize.width() + 120);
  column->addWidget(flowBox);
  return box;
}

// ------------------------------------------------------------- training

QWidget* AiDetectorScreen::buildTrainingTab() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(12, 12, 12, 24);
  column->setSpacing(10);
  // The containers of m_trainTop and m_trainBottom are filled anew by renderTraining. The location
  // box, the notes and the start button sit between them and last, so a redraw while the user is
  // typing does not take away the text, the cursor or the focus.
  auto* top = new QWidget(body);
  m_trainTop = new QVBoxLayout(top);
  m_trainTop->setContentsMargins(0, 0, 0, 0);
  column->addWidget(top);
  m_trainOn = new QComboBox(body);
  m_trainOn->setObjectName(QStringLiteral("ai-detector-train-on"));
  m_trainOn->addItem(t.text(tx::aiDetectorTrainCloud), QStringLiteral("cloud"));
  m_trainOn->addItem(t.text(tx::aiDetectorTrainLocal), QStringLiteral("local"));
  // Connected after both items are added, as with the label type, so that filling the box does not
  // reset the stored location to "cloud".
  connect(m_trainOn, &QComboBox::currentIndexChanged, this,
          [this] { m_controller->setTrainLocation(m_trainOn->currentData().toString()); });
  column->addWidget(detectorLabel(t.text(tx::aiDetectorTrainOn), body, "ai-detector-train-on-label", 600, 13));
  column->addWidget(m_trainOn);
  m_notes = new QPlainTextEdit(body);
  m_notes->setObjectName(QStringLiteral("ai-detector-notes"));
  m_notes->setPlaceholderText(t.text(tx::aiDetectorNotesOptional));
  m_notes->setFixedHeight(QFontMetrics(m_notes->font()).lineSpacing() * 4 + 12);
  connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { m_controller->setTrainNotes(m_notes->toPlainText()); });
  column->addWidget(m_notes);
  m_startTraining = new HalvixButton(t.text(tx::aiDetectorStartTraining), [this] {
    fireAndForget(m_controller->submitTraining(), QStringLiteral("aiDetector.train"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md, body);
  m_startTraining->setObjectName(QStringLiteral("ai-detector-start-training"));
  column->addWidget(m_startTraining, 0, Qt::AlignLeft);
  auto* bottom = new QWidget(body);
  m_trainBottom = new QVBoxLayout(bottom);
  m_trainBottom->setContentsMargins(0, 0, 0, 0);
  column->addWidget(bottom);
  column->addStretch(1);
  return detectorScroll(body, "ai-detector-training", this);
}

// Makes everything above and below the lasting fields anew from the controller. The banner for
// models that failed to load and the one for the last training answer are independent, so both can
// be there at once.
void AiDetectorScreen::renderTraining() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QWidget* top = m_trainTop->parentWidget();
  clearColumn(m_trainTop);
  if (m_controller->modelsError()) {
    auto* banner = new HalvixBanner(t.text(tx::aiDetectorFailedLoadModels), HalvixTone::alert, std::nullopt, top);
    banner->setObjectName(QStringLiteral("ai-detector-models-error"));
    m_trainTop->addWidget(banner);
  }
  if (const auto message = m_controller->trainingMessage()) {
    auto* banner = new HalvixBanner(*message, m_controller->trainingMessageIsWarning() ? HalvixTone::warning : HalvixTone::success,
                                    std::nullopt, top);
    banner->setObjectName(QStringLiteral("ai-detector-training-banner"));
    m_trainTop->addWidget(banner);
  }
  m_trainTop->addWidget(detectorLabel(t.text(tx::aiDetectorModelField), top, "ai-detector-model-label", 600, 13));
  m_model = new QComboBox(top);
  m_model->setObjectName(QStringLiteral("ai-detector-model"));
  m_model->addItem(m_controller->loadingModels() ? t.text(tx::aiDetectorLoadingModels) : t.text(tx::aiDetectorSelectModel), QVariant());
  for (const AiModelOption& m : m_controller->models()) m_model->addItem(m.title(), m.modelId);
  // An id that is not in the list gives -1 and falls back to entry 0, the prompt.
  if (const auto id = m_controller->selectedModelId()) m_model->setCurrentIndex(std::max(0, m_model->findData(*id)));
  m_model->setEnabled(!m_controller->loadingModels());
  // activated is sent only when the user picks an entry, so the index set above does not come back
  // as a choice. The first entry holds an invalid QVariant, which becomes none, so picking it
  // clears the selection.
  connect(m_model, &QComboBox::activated, this, [this](int index) {
    const QVariant id = m_model->itemData(index);
    m_controller->selectModel(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
  });
  m_trainTop->addWidget(m_model);
  m_trainTop->addWidget(detectorLabel(t.text(tx::aiDetectorLabels), top, "ai-detector-labels-heading", 700, 14));
  QStringList seen;
  auto* chips = new QWidget(top);
  chips->setObjectName(QStringLiteral("ai-detector-label-chips"));
  auto* flow = new HalvixFlowLayout(6, 6, chips);
  for (const LabelType& l : m_controller->labels()) {
    const QString key = DetectorLabels::keyFor(l);
    // Two labels with the same text and type share one key, and toggling works by key, so only the
    // first gets a chip.
    if (seen.contains(key)) continue;
    seen.append(key);
    const QString text = l.type.isEmpty() ? l.label : l.label + QStringLiteral(" (") + l.type + u')';
    auto* self = m_controller;
    auto* chip = new HalvixChip(text, HalvixTone::primary, m_controller->trainLabelSelections().contains(key),
                                [self, key] { self->toggleTrainLabel(key); }, chips);
    chip->setObjectName(QStringLiteral("ai-detector-label-chip:") + key);
    flow->addWidget(chip);
  }
  if (seen.isEmpty()) {
    auto* none = detectorLabel(t.text(tx::aiDetectorAddLabeledFirst), top, "ai-detector-add-labeled-first", 400, 13);
    HalvixPaint::styleLabel(none, none->font(), c.textMuted);
    m_trainTop->addWidget(none);
    // The empty chip box was created under top but goes into no layout, so clearColumn would not
    // find it; it has to be deleted here.
    chips->deleteLater();
  } else {
    m_trainTop->addWidget(chips);
  }
  const bool submitting = m_controller->submittingTraining();
  m_startTraining->setLabel(submitting ? t.text(tx::aiDetectorSubmitting) : t.text(tx::aiDetectorStartTraining));
  m_startTraining->setLoading(submitting);
  // Also disabled while the models load, since the picker is disabled then too and no choice can
  // be made.
  m_startTraining->setEnabled(!submitting && !m_controller->loadingModels());

  QWidget* bottom = m_trainBottom->parentWidget();
  clearColumn(m_trainBottom);
  if (m_controller->models().isEmpty()) {
    if (m_controller->loadingModels()) {
      auto* spinner = new HalvixSpinner(24, bottom);
      spinner->setFixedSize(24, 24);
      m_trainBottom->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
      auto* none = detectorLabel(t.text(tx::aiDetectorNoModelsAvailable), bottom, "ai-detector-no-models", 400, 13);
      HalvixPaint::styleLabel(none, none->font(), c.textMuted);
      m_trainBottom->addWidget(none);
    }
  }
  if (const AiModelOption* m = m_controller->selectedModel()) {
    auto* details = new QWidget;
    auto* rows = new QVBoxLayout(details);
    rows->addWidget(detectorLabel(m->title(), details, "ai-detector-model-title", 700, 15));
    // Skips missing and empty values alike, so joining an empty list, which gives an empty text,
    // leaves no bare caption.
    auto row = [&](const QString& caption, const std::optional<QString>& value) {
      if (!value || value->isEmpty()) return;
      rows->addWidget(detectorLabel(caption + QStringLiteral(": ") + *value, details, "ai-detector-model-row", 400, 13));
    };
    if (!m->type.isEmpty()) row(t.text(tx::aiDetectorTypeField), m->type);
    row(t.text(tx::aiDetectorFieldDescription), m->description);
    row(t.text(tx::aiDetectorFieldImplementation), m->implementation);
    row(t.text(tx::aiDetectorFieldBestPlatform), m->bestPlatform);
    row(t.text(tx::aiDetectorFieldPythonVersion), m->pythonVersion);
    if (m->parameterCount) row(t.text(tx::aiDetectorFieldParameters), NumberText::grouped(t.localeName(), *m->parameterCount));
    // Shown when either part is known: a size of 1536 without a name gives "— • 1.50 KB", and a
    // name without a size stands alone.
    if (m->fileName || m->fileSizeBytes)
      row(t.text(tx::aiDetectorFieldArtifact), m->fileName.value_or(QStringLiteral("—")) +
                                           (m->fileSizeBytes ? QStringLiteral(" • ") + AiModelText::formatBytes(m->fileSizeBytes) : QString()));
    row(t.text(tx::aiDetectorFieldDownloadUrl), m->fileUrl);
    row(t.text(tx::aiDetectorFieldBaseModel), m->baseModelUrl);
    row(t.text(tx::aiDetectorFieldPythonRunners), m->pythonRunners.join(QStringLiteral(", ")));
    row(t.text(tx::aiDetectorFieldPrerequisites), m->preRequirements.join(QStringLiteral(", ")));
    row(t.text(tx::aiDetectorFieldPrerequisiteApps), m->preRequirementApps.join(QStringLiteral(" | ")));
    row(t.text(tx::aiDetectorFieldSetupSnippets), m->preRequirementCodes.join(QStringLiteral(" | ")));
    QStringList req;
    for (const auto& [caption, value] : m->minRequirements) req << caption + QStringLiteral(": ") + value;
    row(t.text(tx::aiDetectorFieldMinRequirements), req.join(QStringLiteral(" | ")));
    row(t.text(tx::aiDetectorFieldNotes), m->notes);
    auto* card = new HvSurface(details, bottom);
    card->setObjectName(QStringLiteral("ai-detector-model-details"));
    m_trainBottom->addWidget(card);
  }
}

// ------------------------------------------------------------- runner

QWidget* AiDetectorScreen::buildRunnerTab() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(12, 12, 12, 12);
  auto* top = new QHBoxLayout;
  m_runnerStatus = detectorLabel(QString(), page, "ai-detector-runner-status", 600, 14);
  top->addWidget(m_runnerStatus, 1);
  // The handlers capture this copy of the pointer and do nothing when it is null. A runner that is
  // there must outlive the page.
  LocalAiRunnerService* runner = m_runner;
  m_run = detectorButton(t.text(tx::aiDetectorRun), [runner] {
    if (runner) fireAndForget(runner->restart(), QStringLiteral("aiDetector.run"));
  }, QStringLiteral("ai-detector-run"), page, HalvixButtonVariant::primary);
  m_stop = detectorButton(t.text(tx::aiDetectorStop), [runner] {
    if (runner) fireAndForget(runner->stop(), QStringLiteral("aiDetector.stop"));
  }, QStringLiteral("ai-detector-stop"), page);
  top->addWidget(m_run);
  top->addWidget(m_stop);
  column->addLayout(top);
  auto* clearRow = new QHBoxLayout;
  clearRow->addWidget(detectorButton(t.text(tx::aiDetectorClearLogs), [runner] {
    if (runner) runner->clearLogs();
  }, QStringLiteral("ai-detector-clear-logs"), page, HalvixButtonVariant::ghost));
  clearRow->addStretch(1);
  column->addLayout(clearRow);
  column->addSpacing(12);
  m_log = new QPlainTextEdit(page);
  m_log->setObjectName(QStringLiteral("ai-detector-runner-log"));
  m_log->setReadOnly(true);
  m_log->setFrameShape(QFrame::NoFrame);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(12);
  m_log->setFont(mono);
  auto* panel = new QWidget(page);
  panel->setObjectName(QStringLiteral("ai-detector-runner-panel"));
  panel->setStyleSheet(QStringLiteral("QWidget#ai-detector-runner-panel{background:%1;border:1px solid %2;border-radius:8px;}")
                           .arg(hv(this).surface.name(QColor::HexArgb), hv(this).border.name(QColor::HexArgb)));
  auto* panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(8, 8, 8, 8);
  panelColumn->addWidget(m_log);
  column->addWidget(panel, 1);
  if (runner) {
    // The page, not the screen, is the receiver: retranslate deletes the page, and its connections
    // go with it. With the screen as receiver, each change of language would add another set, and
    // one log line would render several times.
    connect(&runner->status(), &ChangeNotifier::changed, page, [this] { renderRunner(); });
    connect(&runner->running(), &ChangeNotifier::changed, page, [this] { renderRunner(); });
    connect(&runner->logs(), &ChangeNotifier::changed, page, [this] { renderRunner(); });
  }
  return page;
}

// Reads status, running and log from the service each time, whichever of the three signalled.
// Without a service the status falls back to "Idle", both buttons are disabled and the log shows
// its empty message.
void AiDetectorScreen::renderRunner() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QString status = m_runner ? m_runner->status().value() : QString();
  const bool running = m_runner && m_runner->running().value();
  m_runnerStatus->setText(t.text(tx::aiDetectorRunnerStatus, status.isEmpty() ? QStringLiteral("Idle") : status));
  m_run->setEnabled(m_runner && !running);
  m_stop->setEnabled(running);
  const QStringList lines = m_runner ? m_runner->logs().value() : QStringList();
  const QString text = lines.isEmpty() ? t.text(tx::aiDetectorNoLogs) : lines.join(QLatin1Char('\n'));
  // Replacing the text resets the selection and the scroll position, so it is done only when the
  // lines differ; a status change or a render for the other tabs leaves a reader's place alone.
  if (m_log->toPlainText() != text) {
    m_log->setPlainText(text);
    m_log->moveCursor(QTextCursor::End);
    QPointer<QPlainTextEdit> log(m_log);
    // Waits for the event loop, as the scroll bar's maximum may not cover the new text before it
    // is laid out. The timer is tied to m_log, so it does not fire once the field is deleted.
    QTimer::singleShot(0, m_log, [log] {
      if (log) log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
    });
  }
}

// Tells the router how to build the page and adds an entry for it to the configuration page. The
// screen is created without ports or a runner, so its constructor supplies the real ones, and it
// is created first because the title is read through it. It is then handed to the scaffold as its
// body.
void AiDetectorScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QStringLiteral("AiDetectorScreen"), [](const RouteTarget&, Route&) -> QWidget* {
    auto* screen = new AiDetectorScreen();
    DashboardScaffoldOptions options;
    options.title = AppLocalizations::of(screen).text(tx::aiDetectorTitle);
    options.currentRoute = QString::fromLatin1(detectorRoute);
    options.body = screen;
    QPointer<AiDetectorScreen> target(screen);
    // The callback holds the screen as a QPointer, because the scaffold's options keep it and the
    // screen could be destroyed first. Labels and models are loaded again as two separate tasks,
    // so a slow one does not hold the other back.
    options.onRefresh = [target] {
      if (!target) return;
      fireAndForget(target->controller()->loadPictureLabels(), QStringLiteral("aiDetector.refresh"));
      fireAndForget(target->controller()->loadModels(), QStringLiteral("aiDetector.refreshModels"));
    };
    return new DashboardScaffold(std::move(options));
  });
  // The products' pages that open it are not built yet: until they are,
  // the configuration page lists it beside the cameras its detectors serve.
  ComingSoonEntry entry = ComingSoonEntry::route(QStringLiteral("ai-detector"), QStringLiteral("camera"),
                                                 [](const AppLocalizations& t) { return t.text(tx::aiDetectorTitle); },
                                                 QString::fromLatin1(detectorRoute));
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/configuration"), entry);
}
