/*
 * Builds the add-camera page as a tab bar over a stack of three pages and turns presses into
 * coroutine calls on the AddCameraState it owns. The state makes the requests and emits changed;
 * the screen answers by drawing the webcam rows and the submit button again from the state's
 * getters. Work started by a press runs through fireAndForget and reaches the screen through a
 * QPointer, because the page can be left while a request is pending. The pages have to exist
 * before the first render, which touches their widgets.
 */
#include "features/cameras/presentation/screens/cameras_add_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/di/page_sections.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/cameras.h"
#include "l10n/keys/common.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// One webcam's panel on the theme's surface.
class AddCameraRowPanel : public QWidget {
public:
  using QWidget::QWidget;

protected:
  // The pen is one unit wide and centred on its path, so the rectangle is pulled in by half a unit
  // on each side: a 200 by 60 panel is outlined from 0.5 to 199.5 and from 0.5 to 59.5, and the
  // border is not cut off at the edges.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const HalvixColors c = hv(this);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

// A row's button, read with the camera it acts on.
QToolButton* addCameraRowButton(const QString& name, HalvixGlyph glyph, const QString& tip, const QString& camera,
                                QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(HalvixGlyphs::icon(glyph));
  b->setToolTip(tip);
  // The button shows an icon only, and several rows carry the same one; the tip joined with the
  // camera's name tells a screen reader which row it belongs to.
  b->setAccessibleName(AppLocalizations::of(parent).text(tx::a11yControlFor, tip, camera));
  b->setAutoRaise(true);
  return b;
}

void addCameraReplaceWith(QWidget* from, const QString& route) {
  Navigator* nav = from ? Navigator::of(from) : nullptr;
  if (!nav) return;
  // The values go in as parameters, not captures: the lambda is a temporary that dies with this
  // statement, while parameters are copied into the coroutine's frame and last across the wait.
  fireAndForget(
      [](QPointer<Navigator> n, QString r) -> QCoro::Task<> {
        if (n) (void)co_await n->pushReplacement(r);
      }(nav, route),
      QStringLiteral("cameras.add.leave"));
}

}  // namespace

AddCameraScreen::AddCameraScreen(AddCameraPorts ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("add-camera-screen"));
  QPointer<AddCameraScreen> self(this);
  // Has to come before the state is made: the state fills an empty replaceRoute with a function
  // that does nothing.
  if (!ports.replaceRoute) ports.replaceRoute = [self](const QString& r) { addCameraReplaceWith(self, r); };
  m_state = new AddCameraState(std::move(ports), this);
  const AppLocalizations& t = AppLocalizations::of(this);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_tabs = new QTabBar(body);
  m_tabs->setObjectName(QStringLiteral("add-camera-tabs"));
  m_tabs->setExpanding(true);
  m_tabs->addTab(t.text(tx::camerasTabLocal));
  m_tabs->addTab(t.text(tx::camerasTabHalvixCamera));
  m_tabs->addTab(t.text(tx::camerasTabIpCamera));
  column->addWidget(m_tabs);
  auto* divider = new QFrame(body);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(hv(this).border.name()));
  column->addWidget(divider);
  m_pages = new QStackedWidget(body);
  m_pages->addWidget(buildLocalTab());
  QWidget* device = PageSections::make(PageSections::camerasDeviceForm);
  // The tabs stand for the pages by their places: a program without the form keeps the place.
  if (!device) device = new QWidget;
  device->setObjectName(QStringLiteral("add-camera-device-form"));
  m_pages->addWidget(device);
  m_pages->addWidget(buildIpTab());
  column->addWidget(m_pages, 1);
  // Connected after the tabs and pages are in. Adding the first of each already makes index 0
  // current on both sides, so they start out in step.
  connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

  DashboardScaffoldOptions options;
  options.titleText = tx::camerasAddCamera;
  options.currentRoute = QString::fromLatin1(route);
  options.body = body;
  options.showBack = true;
  // Back replaces this page with the camera list and does not pop, so it ends there whatever lies
  // below in the navigator.
  options.onBack = [self] { addCameraReplaceWith(self, QString::fromLatin1(AddCameraState::leaveRoute)); };
  auto* frame = new DashboardScaffold(std::move(options), this);
  m_frame = frame;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);

  connect(m_state, &AddCameraState::changed, this, [this] {
    renderLocal();
    renderAdding();
  });
  connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, this, [this] { retranslate(); });
  // Draws a first form before loading. The task below starts running at once, up to its first real
  // wait, and its first changed has to find the widgets built and the connection above in place.
  renderLocal();
  fireAndForget(m_state->loadLocal(), QStringLiteral("cameras.add.local"));
}

QWidget* AddCameraScreen::buildLocalTab() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("add-camera-local"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  m_localSpinner = new HalvixSpinner(28, page);
  m_localSpinner->setFixedSize(28, 28);
  column->addWidget(m_localSpinner, 0, Qt::AlignCenter);
  m_localEmpty = new QLabel(page);
  m_localEmpty->setObjectName(QStringLiteral("add-camera-local-empty"));
  m_localEmpty->setAlignment(Qt::AlignCenter);
  column->addWidget(m_localEmpty, 1);
  auto* scroll = new QScrollArea(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  m_localList = new QWidget;
  m_localRows = new QVBoxLayout(m_localList);
  m_localRows->setContentsMargins(0, 0, 0, 0);
  m_localRows->setSpacing(8);
  scroll->setWidget(m_localList);
  column->addWidget(scroll, 1);
  // The list remembers its scroll area so that renderLocal can hide the whole area; hiding just
  // the inner list would leave the area holding its share of the column.
  m_localList->setProperty("scroll", QVariant::fromValue<QWidget*>(scroll));
  return page;
}

// Rebuilds the webcam rows from the state. Loading shows the spinner alone and leaves the rows
// cleared; with loading over, no webcams show the empty text, and one or more show the list.
void AddCameraScreen::renderLocal() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool loading = m_state->loadingLocal();
  const QList<CameraItem>& detected = m_state->detectedCameras();
  auto* scroll = m_localList->property("scroll").value<QWidget*>();
  m_localSpinner->setVisible(loading);
  m_localEmpty->setVisible(!loading && detected.isEmpty());
  m_localEmpty->setText(t.text(tx::camerasLocalNoneDetected));
  if (scroll) scroll->setVisible(!loading && !detected.isEmpty());
  // The layout does not own the row widgets, so taking an item out leaves its widget to be deleted
  // here. deleteLater lets a button in the row finish delivering its click. The stretch at the end
  // has no widget, and only its item is freed.
  while (QLayoutItem* item = m_localRows->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  if (loading) return;
  QPointer<AddCameraScreen> self(this);
  for (const CameraItem& camera : detected) {
    // A webcam without a device id gets an empty one; loadLocal never stores a record under an
    // empty id, so such a row shows as not saved.
    const QString deviceId = camera.localDeviceId.value_or(QString());
    const bool saved = m_state->savedFor(deviceId).has_value();
    auto* row = new AddCameraRowPanel(m_localList);
    row->setObjectName(QStringLiteral("add-camera-row-") + deviceId);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 10, 10);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(camera.name, row);
    title->setObjectName(QStringLiteral("add-camera-row-name"));
    // A name with angle brackets in it is shown as typed and not read as rich text.
    title->setTextFormat(Qt::PlainText);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    auto* subtitle = new QLabel(saved ? t.text(tx::camerasSaved) : t.text(tx::camerasNotSaved), row);
    subtitle->setObjectName(QStringLiteral("add-camera-row-status"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    if (saved) {
      auto* edit = addCameraRowButton(QStringLiteral("add-camera-rename"), HalvixGlyph::edit, t.text(tx::camerasRename), camera.name, row);
      auto* remove = addCameraRowButton(QStringLiteral("add-camera-delete"), HalvixGlyph::bin, t.text(tx::commonDelete), camera.name, row);
      connect(edit, &QToolButton::clicked, this, [self, deviceId] {
        if (self) fireAndForget(self->rename(deviceId), QStringLiteral("cameras.add.rename"));
      });
      connect(remove, &QToolButton::clicked, this, [self, deviceId] {
        if (self) fireAndForget(self->m_state->deleteLocal(deviceId), QStringLiteral("cameras.add.delete"));
      });
      line->addWidget(edit);
      line->addWidget(remove);
    } else {
      auto* save = addCameraRowButton(QStringLiteral("add-camera-save"), HalvixGlyph::add, t.text(tx::commonSave), camera.name, row);
      // Captures a copy of the camera: a later load replaces the detected list that the loop's
      // reference points into.
      connect(save, &QToolButton::clicked, this, [self, camera] {
        if (self) fireAndForget(self->m_state->saveLocal(camera), QStringLiteral("cameras.add.save"));
      });
      line->addWidget(save);
    }
    m_localRows->addWidget(row);
  }
  m_localRows->addStretch(1);
}

// Asks for a new name and passes it to the state. The id is taken by value, because the dialog
// suspends this coroutine and the caller's string may be gone by the time it resumes.
QCoro::Task<> AddCameraScreen::rename(QString deviceId) {
  const std::optional<CameraItem> saved = m_state->savedFor(deviceId);
  if (!saved) co_return;
  QPointer<AddCameraScreen> self(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  HalvixTextFieldOptions o;
  o.label = t.text(tx::camerasFieldName);
  auto* field = new HalvixTextField(o);
  field->setObjectName(QStringLiteral("add-camera-rename-name"));
  field->setText(saved->name);
  // The text is mirrored into a shared string, so reading it after the dialog has closed does not
  // depend on the field still existing. It starts as the saved name, which is what counts if
  // nothing is typed.
  auto typed = std::make_shared<QString>(saved->name);
  field->setOnChanged([typed](const QString& text) { *typed = text; });
  HalvixDialogOptions options;
  options.cancelLabel = t.text(tx::commonCancel);
  const std::optional<bool> answer =
      co_await HalvixDialog::show<bool>(this, t.text(tx::camerasRenameLocalTitle), field, t.text(tx::commonSave), options);
  // An empty answer and false both differ from true and end here; self is tested first, before
  // m_state is used.
  if (!self || answer != std::optional<bool>(true)) co_return;
  const QString name = *typed;
  co_await m_state->renameLocal(deviceId, name);
}

QWidget* AddCameraScreen::buildIpTab() {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("add-camera-ip"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto field = [page, column](const char* name, const QString& label, bool obscure) {
    HalvixTextFieldOptions o;
    o.label = label;
    o.obscure = obscure;
    auto* input = new HalvixTextField(o, page);
    input->setObjectName(QString::fromLatin1(name));
    column->addWidget(input);
    return input;
  };
  m_name = field("add-camera-name", t.text(tx::camerasFieldName), false);
  m_address = field("add-camera-address", t.text(tx::camerasFieldIpUrl), false);
  m_username = field("add-camera-username", t.text(tx::camerasFieldUsername), false);
  m_password = field("add-camera-password", t.text(tx::camerasFieldPassword), true);
  m_streamLabel = new QLabel(t.text(tx::camerasFieldStreamType), page);
  column->addWidget(m_streamLabel);
  m_streamType = new QComboBox(page);
  m_streamType->setObjectName(QStringLiteral("add-camera-stream-type"));
  // The chosen text itself is sent as the stream type, so these entries are values and are not
  // translated.
  m_streamType->addItems({QStringLiteral("RTSP"), QStringLiteral("HLS")});
  column->addWidget(m_streamType);
  QPointer<AddCameraScreen> self(this);
  m_add = new HalvixButton(t.text(tx::camerasAddCamera), [self] {
    if (!self || self->m_state->adding()) return;
    fireAndForget(self->m_state->addIpCamera(self->m_name->text(), self->m_address->text(), self->m_username->text(),
                                             self->m_password->text(), self->m_streamType->currentText()),
                  QStringLiteral("cameras.add.ip"));
  });
  m_add->setObjectName(QStringLiteral("add-camera-submit"));
  column->addWidget(m_add);
  column->addStretch(1);
  return page;
}

void AddCameraScreen::renderAdding() {
  const AppLocalizations& t = AppLocalizations::of(this);
  m_add->setLabel(m_state->adding() ? t.text(tx::camerasAddAdding) : t.text(tx::camerasAddCamera));
  m_add->setLoading(m_state->adding());
}

// Sets the title, tab and stream label texts again, with the same tab indices the constructor
// used; the webcam rows and the submit button look their texts up anew in the two render calls.
void AddCameraScreen::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (auto* frame = qobject_cast<DashboardScaffold*>(m_frame)) frame->setTitle(t.text(tx::camerasAddCamera));
  m_tabs->setTabText(0, t.text(tx::camerasTabLocal));
  m_tabs->setTabText(1, t.text(tx::camerasTabHalvixCamera));
  m_tabs->setTabText(2, t.text(tx::camerasTabIpCamera));
  m_streamLabel->setText(t.text(tx::camerasFieldStreamType));
  renderLocal();
  renderAdding();
}

// The screen is made with empty ports, so the constructor and the state fill in their defaults.
void AddCameraScreen::registerRoutes() {
  AppRoutes::setScreenBuilder(QStringLiteral("AddCameraScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return new AddCameraScreen(); });
}
