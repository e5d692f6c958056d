/*
 * Shows the account's cameras as a grid of cards next to two further tabs, and wraps that screen
 * in the dashboard's frame. CamerasScreenState holds the data; its changed signal runs
 * renderState, which matches the listed cameras to existing cards by key, makes or drops the rest,
 * and lets relayGrid place them. Card menus and clicks lead back into the screen for editing,
 * deleting and opening other pages, guarded by QPointers since the screen may be gone when a
 * coroutine resumes. buildPage adds the title bar actions and is what the routes use.
 */
#include "features/cameras/presentation/screens/cameras_screen.h"

#include "features/cameras/presentation/screens/ai_runners_view.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_motion.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/services/cameras/camera_frame_service.h"
#include "core/shared/navigation/placeholder_screen.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/while_shown.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/dashboard/dashboard_shell.h"
#include "features/cameras/presentation/camera_config_nav.h"
#include "features/cameras/presentation/screens/enlarged_camera_view.h"
#include "features/cameras/presentation/widgets/reference_faces_panel.h"
#include "features/cameras/presentation/widgets/ai_config_view.h"
#include "features/cameras/presentation/widgets/camera_tiles.h"
#include "features/cameras/presentation/widgets/face_label_chip.h"
#include "l10n/keys/a11y.h"
#include "l10n/keys/cameras.h"
#include "l10n/keys/common.h"
#include "l10n/keys/nav.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

const AppLocalizations& screenTexts(const QWidget* w) { return AppLocalizations::of(w); }

// The card's "more" button: its three dots say that it opens a menu, so the
// style's small menu arrow under them is left out.
class CardMenuButton : public QToolButton {
public:
  using QToolButton::QToolButton;

protected:
  // Only this paint's copy of the options loses the flag; the button keeps its menu and still
  // opens it.
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.features &= ~QStyleOptionToolButton::HasMenu;
    p.drawComplexControl(QStyle::CC_ToolButton, option);
  }
};

// Null without an account session, in which case the frame service is not touched.
FrameNotifier* framesOf(const QString& cameraId) {
  if (!AccountSession::currentIfAny()) return nullptr;
  return CameraFrameService::instance().notifierFor(cameraId);
}

// The edit dialog's panel, on the theme's surface.
class CameraEditPanel : public QWidget {
protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const HalvixColors c = hv(this);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }
};

}  // namespace

// One camera's card: its name, a "Local" badge for a webcam, the menu, and
// the viewer under them. A click outside the menu opens the enlarged view.
class CameraCard : public QWidget {
public:
  // Takes over the viewer as a child, so the viewer goes when the card goes. nameParts needs both
  // the menu button and the viewer, and therefore runs after both are set.
  CameraCard(const CameraItem& camera, QWidget* viewer, QWidget* parent) : QWidget(parent), m_camera(camera) {
    setObjectName(QStringLiteral("camera-card-") + camera.id);
    setCursor(Qt::PointingHandCursor);
    HalvixAccessibility::pressedByClick(this, camera.name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    // Measured as the process measured the name before: forty cards' names
    // are laid out again for every open otherwise.
    m_name = new HalvixPlainLabel(camera.name, this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setObjectName(QStringLiteral("camera-card-name"));
    alignName();
    QFont f = m_name->font();
    f.setWeight(QFont::DemiBold);
    m_name->setFont(f);
    header->addWidget(m_name, 1);
    if (camera.isLocal()) {
      m_badge = new HalvixBadge(screenTexts(this).text(tx::camerasTabLocal), HalvixTone::info, this);
      header->addWidget(m_badge);
    }
    m_menuButton = new CardMenuButton(this);
    m_menuButton->setObjectName(QStringLiteral("camera-card-menu"));
    m_menuButton->setIcon(HalvixGlyphs::icon(HalvixGlyph::moreVert));
    m_menuButton->setIconSize(QSize(20, 20));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // The menu is a window of its own, kept out of the card's tree: as a
    // child it would lay out its entries whenever the card is first shown
    // or drawn, forty cards' worth before the grid's first frame.
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("camera-card-entries"));
    // A tool button does not own the menu set on it, so the unique_ptr frees it.
    m_menuButton->setMenu(m_menu.get());
    header->addWidget(m_menuButton);
    column->addLayout(header);
    m_viewer = viewer;
    m_viewer->setParent(this);
    nameParts();
    column->addWidget(m_viewer, 1);
  }

  // The value becomes the entry's object name. A text such as "Edit & view" is stored as "Edit &&
  // view", which the menu draws with a single sign.
  QAction* addEntry(const QString& value, const QString& text, std::function<void()> run) {
    // A menu reads "&" as the mark of a shortcut key; the texts mean the sign.
    // The entries belong to the card, the menu only shows them.
    auto* a = new QAction(QString(text).replace(u'&', QStringLiteral("&&")), this);
    m_menu->addAction(a);
    a->setObjectName(value);
    QObject::connect(a, &QAction::triggered, this, std::move(run));
    return a;
  }
  // Refreshes a card that is kept across a render. The viewer and the badge stay as made, which
  // holds because a change of kind or of capture device changes the card's key and gives a new
  // card.
  void setCamera(const CameraItem& camera) {
    m_camera = camera;
    m_name->setText(camera.name);
    nameParts();
  }
  // The menu says which camera it is for; the picture says whose it is.
  void nameParts() {
    const AppLocalizations& t = screenTexts(this);
    m_menuButton->setAccessibleName(t.text(tx::a11yOptionsFor, m_camera.name));
    if (m_viewer) m_viewer->setAccessibleName(t.text(tx::a11yPictureFrom, m_camera.name));
  }
  const CameraItem& camera() const { return m_camera; }
  QWidget* viewer() const { return m_viewer; }
  QMenu* menu() const { return m_menu.get(); }
  std::function<void()> onOpen;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const HalvixColors c = hv(this);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), hv(this).s().cardRadius, hv(this).s().cardRadius);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onOpen) onOpen();
    QWidget::mouseReleaseEvent(event);
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LayoutDirectionChange) alignName();
    QWidget::changeEvent(event);
  }

private:
  // A name keeps to the card's leading edge whatever script it is written
  // in (a label would otherwise follow its text's own direction).
  void alignName() {
    // AlignAbsolute stops Qt from mirroring the alignment, so the side is worked out here: right
    // to left gives AlignRight, which without the flag could be turned back to the left.
    m_name->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
  }

  CameraItem m_camera;
  QLabel* m_name = nullptr;
  HalvixBadge* m_badge = nullptr;
  QToolButton* m_menuButton = nullptr;
  std::unique_ptr<QMenu> m_menu;
  QWidget* m_viewer = nullptr;
};

CamerasScreen::CamerasScreen(QWidget* parent) : CamerasScreen(CamerasScreenPorts{}, parent) {}

// The order matters: build passes the state to its pages, so the state is made first; the changed
// connection needs the widgets renderState works on, so it follows build.
CamerasScreen::CamerasScreen(CamerasScreenPorts ports, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("cameras-screen"));
  // One given port is enough to use the caller's set; with neither, the state's other constructor
  // is used.
  m_state = (ports.listWebcams || ports.openWebcam) ? new CamerasScreenState(std::move(ports), this)
                                                    : new CamerasScreenState(this);
  build();
  connect(m_state, &CamerasScreenState::changed, this, [this] { renderState(); });
  connect(m_state, &CamerasScreenState::signInNeeded, this, [this] {
    if (Navigator* nav = Navigator::of(this)) nav->pushNamedAndRemoveAll(QStringLiteral("/login"));
  });
  if (AccountSession::currentIfAny())
    fireAndForget(CameraFrameService::instance().ensureConnected(), QStringLiteral("cameras.frames"));
  // Started after the connections, so no signal is missed. The render that follows draws the first
  // form even if start has emitted nothing.
  m_state->start();
  renderState();
  WhileShown::attach(this, [this](bool shown) { m_state->setShown(shown); });
}

CamerasScreen::~CamerasScreen() = default;

void CamerasScreen::clearImageCaches() { FaceImageCaches::clear(); }

qint64 CamerasScreen::imageCacheBytes() { return FaceImageCaches::bytes(); }

void CamerasScreen::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_spinner = new HalvixSpinner(28, this);
  m_spinner->setFixedSize(28, 28);
  m_spinner->setObjectName(QStringLiteral("cameras-spinner"));
  column->addWidget(m_spinner, 0, Qt::AlignCenter);

  m_tabsArea = new QWidget(this);
  auto* tabsColumn = new QVBoxLayout(m_tabsArea);
  tabsColumn->setContentsMargins(0, 0, 0, 0);
  tabsColumn->setSpacing(0);
  m_tabs = new QTabBar(m_tabsArea);
  m_tabs->setObjectName(QStringLiteral("cameras-tabs"));
  m_tabs->setExpanding(true);
  m_tabs->setDrawBase(false);
  const AppLocalizations& t = screenTexts(this);
  // Tabs and pages are joined by index alone, so the order here has to match the addWidget order
  // below: live view 0, AI runners 1, AI configuration 2.
  m_tabs->addTab(t.text(tx::camerasTabLiveView));
  m_tabs->addTab(t.text(tx::camerasTabAiRunners));
  m_tabs->addTab(t.text(tx::camerasTabAiConfig));
  tabsColumn->addWidget(m_tabs);
  auto* divider = new QWidget(m_tabsArea);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  tabsColumn->addWidget(divider);
  m_pages = new QStackedWidget(m_tabsArea);
  tabsColumn->addWidget(m_pages, 1);
  column->addWidget(m_tabsArea, 1);

  auto* live = new QScrollArea(m_pages);
  live->setObjectName(QStringLiteral("cameras-live-view"));
  live->setWidgetResizable(true);
  live->setFrameShape(QFrame::NoFrame);
  auto* liveBody = new QWidget(live);
  auto* liveColumn = new QVBoxLayout(liveBody);
  liveColumn->setContentsMargins(12, 12, 12, 12);
  m_empty = new QLabel(t.text(tx::camerasEmptyNoCameras), liveBody);
  m_empty->setObjectName(QStringLiteral("cameras-empty"));
  m_empty->setAlignment(Qt::AlignCenter);
  liveColumn->addWidget(m_empty, 1);
  m_grid = new QWidget(liveBody);
  m_gridLayout = new QGridLayout(m_grid);
  m_gridLayout->setContentsMargins(0, 0, 0, 0);
  m_gridLayout->setSpacing(8);
  liveColumn->addWidget(m_grid);
  liveColumn->addStretch(1);
  live->setWidget(liveBody);
  m_pages->addWidget(live);

  // The AI runners tab hands the screen's own set of failed streams to the pages it opens.
  m_pages->addWidget(new AiRunnersView(m_state->unavailableCameraIds(), {}, m_pages));
  m_pages->addWidget(new AiConfigView(*m_state));
  connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

  QPalette pal = m_empty->palette();
  pal.setColor(QPalette::WindowText, hv(this).textMuted);
  m_empty->setPalette(pal);
  QPalette dp = divider->palette();
  dp.setColor(QPalette::Window, hv(this).border);
  divider->setPalette(dp);
}

// The key names the kind as well as the id: camera 7 is "remote_7" as a remote tile, "network_7"
// as a network camera, and "local_7_cam0" as a webcam with device id cam0. makeViewer asks the
// same questions in the same order, so an unchanged key means that the existing viewer is still of
// the right kind.
QString CamerasScreen::cardKey(const CameraItem& c) const {
  if (m_state->isRemoteTile(c)) return QStringLiteral("remote_") + c.id;
  if (c.isLocal()) return QStringLiteral("local_") + c.id + u'_' + c.localDeviceId.value_or(QString());
  return QStringLiteral("network_") + c.id;
}

QWidget* CamerasScreen::makeViewer(const CameraItem& c) {
  if (m_state->isRemoteTile(c)) return new RemoteLocalCameraViewer(c, makeRemoteCameraLink());
  if (c.isLocal()) {
    const QString deviceId = c.localDeviceId.value_or(QString());
    // No value means recognition is off; an empty list means it is on with no results held for
    // this device.
    std::optional<QList<FaceDetectionResult>> faces;
    if (m_state->faceRecognitionOn()) faces = m_state->faceResults().value(deviceId);
    return new LocalCameraViewer(c, m_state->feedFor(deviceId), faces, m_state->faceRecognitionOn());
  }
  QPointer<CamerasScreenState> state(m_state);
  return new InlineCameraViewer(
      c.id,
      [state](const QString& id, bool hard) {
        if (state) state->markCameraUnavailable(id, hard);
      },
      framesOf(c.id));
}

// The widget takes ownership of the effect, so setting a null effect at the end also deletes it;
// the animation deletes itself when it stops.
void CamerasScreen::fadeIn(QWidget* body) {
  auto* effect = new QGraphicsOpacityEffect(body);
  effect->setOpacity(0);
  body->setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", body);
  fade->setDuration(fadeMs);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  // Shown in full, the body (with its video tiles) paints without the effect.
  connect(fade, &QPropertyAnimation::finished, body, [body] { body->setGraphicsEffect(nullptr); });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Runs on every changed signal. With cards A and B and a list of B and C, B is taken out of
// m_cards and updated, C is made, and A, the one left behind, is deleted; the order becomes B, C.
void CamerasScreen::renderState() {
  const bool spinner = m_state->showsSpinner();
  m_spinner->setVisible(spinner);
  m_tabsArea->setVisible(!spinner);
  // The first form shows at once; a change between the two fades in.
  if (m_spinnerShown && *m_spinnerShown != spinner && !HalvixMotion::reduced())
    fadeIn(spinner ? static_cast<QWidget*>(m_spinner) : m_tabsArea);
  // Empty until the first render. A run of true, true, false fades once, at the third call, and
  // not at all when reduced motion is on.
  m_spinnerShown = spinner;
  if (m_faceAction) m_faceAction->setVisible(!m_state->localCameras().isEmpty());

  const QList<CameraItem> all = m_state->allCameras();
  QStringList order;
  QHash<QString, CameraCard*> kept;
  for (const CameraItem& c : all) {
    const QString key = cardKey(c);
    // Two list entries with the same key yield one card; without this the second would find its
    // card already taken out of m_cards and build another.
    if (kept.contains(key)) continue;
    order << key;
    CameraCard* card = m_cards.take(key);
    if (!card) {
      card = new CameraCard(c, makeViewer(c), m_grid);
      QPointer<CamerasScreen> self(this);
      const CameraItem camera = c;
      // Reads the card's camera at the time of the click, since setCamera may have changed it. The
      // raw card pointer holds because this function is stored in the card, and the menu actions
      // below are its children.
      card->onOpen = [self, card] {
        if (self) self->openEnlargedView(card->camera());
      };
      const AppLocalizations& t = screenTexts(this);
      card->addEntry(QStringLiteral("edit"), t.text(tx::camerasMenuEditConfiguration), [self, card] {
        if (self) fireAndForget(self->openEdit(card->camera()), QStringLiteral("cameras.edit"));
      });
      if (!c.isLocal())
        card->addEntry(QStringLiteral("config"), t.text(tx::camerasMenuAutoUpdateFirmware), [self, card] {
          if (self) fireAndForget(self->openDeviceConfig(card->camera()), QStringLiteral("cameras.config"));
        });
      // Every camera but this computer's own webcams opens on its own page too.
      if (!qobject_cast<LocalCameraViewer*>(card->viewer()))
        card->addEntry(QStringLiteral("open"), t.text(tx::camerasMenuOpenViewer), [self, card] {
          if (Navigator* nav = self ? Navigator::of(self) : nullptr)
            nav->pushNamedWith(QStringLiteral("/dashboard/camera"), QVariant::fromValue(card->camera()));
        });
      // confirmDelete gives a Task with a result, so a small coroutine awaits it and drops the
      // result. Its values are parameters because captures would die with the temporary lambda.
      card->addEntry(QStringLiteral("delete"), t.text(tx::camerasMenuDeleteCamera), [self, card] {
        if (self) fireAndForget([](QPointer<CamerasScreen> s, CameraItem cam) -> QCoro::Task<> {
          if (s) (void)co_await s->confirmDelete(cam);
        }(self, card->camera()), QStringLiteral("cameras.delete"));
      });
    } else {
      card->setCamera(c);
    }
    // Webcam viewers, new or kept, get their current feed and faces at every render.
    if (auto* local = qobject_cast<LocalCameraViewer*>(card->viewer())) {
      const QString deviceId = c.localDeviceId.value_or(QString());
      local->setFeed(m_state->feedFor(deviceId));
      std::optional<QList<FaceDetectionResult>> faces;
      if (m_state->faceRecognitionOn()) faces = m_state->faceResults().value(deviceId);
      local->setFaces(faces, m_state->faceRecognitionOn());
    }
    kept.insert(key, card);
  }
  // What is left in m_cards is no longer in the list. Deletion waits for the event loop, as this
  // render may have been set off from such a card's own menu.
  for (CameraCard* gone : std::as_const(m_cards)) gone->deleteLater();
  m_cards = std::move(kept);
  m_order = order;
  m_empty->setVisible(all.isEmpty());
  m_grid->setVisible(!all.isEmpty());
  relayGrid();
}

// Works out columns and cell size from the screen's width. The 24 is the live view's left and
// right margin of 12, the 8 the grid spacing: 1000 wide with 3 columns leaves 1000 - 24 - 16 =
// 960, so cells of 320 by 240. A cell 100 wide would come to 75 and is raised to 120. The lower
// bound of 1 keeps narrow widths from going negative.
void CamerasScreen::relayGrid() {
  m_columns = CamerasScreenState::gridColumns(width(), hv(this).s().gridColumnDelta);
  const int usable = std::max(1, width() - 24 - (m_columns - 1) * 8);
  const int cellWidth = usable / m_columns;
  const int cellHeight = std::max(120, cellWidth * 3 / 4);
  // The same cards in the same places: the grid stands as it is (a state
  // change that only refreshed the cards would otherwise lay it all out again).
  if (m_order == m_laidOrder && m_columns == m_laidColumns && cellHeight == m_laidHeight &&
      m_gridLayout->count() == m_order.size())
    return;
  // These three are what the test above compares with. It also compares the item count, because a
  // card that is deleted leaves the layout by itself.
  m_laidOrder = m_order;
  m_laidColumns = m_columns;
  m_laidHeight = cellHeight;
  while (m_gridLayout->count() > 0) delete m_gridLayout->takeAt(0);
  // Only the layout items were deleted above; the cards live on and are placed again row by row.
  // With 3 columns, index 4 goes to row 1, column 1.
  for (int i = 0; i < m_order.size(); ++i) {
    CameraCard* card = m_cards.value(m_order.at(i));
    if (!card) continue;
    card->setFixedHeight(cellHeight);
    m_gridLayout->addWidget(card, i / m_columns, i % m_columns);
    card->show();
  }
  // The layout remembers stretch for columns that no longer hold anything, so a change from 4
  // columns to 2 has to set the spare ones back to 0.
  for (int c = 0; c < 12; ++c) m_gridLayout->setColumnStretch(c, c < m_columns ? 1 : 0);
}

void CamerasScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Costs little when nothing moves: with 3 columns, widths of 1000 and 1001 both give cells of
  // 320, and the grid is left alone.
  relayGrid();
}

void CamerasScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::StyleChange) relayGrid();
}

QStringList CamerasScreen::cardKeys() const { return m_order; }

// Searches the cards one by one, since they are keyed by cardKey and not by the bare id; null when
// there is none.
QWidget* CamerasScreen::cardFor(const QString& cameraId) const {
  for (CameraCard* card : m_cards)
    if (card->camera().id == cameraId) return card;
  return nullptr;
}

// Sets the visibility at once, because the constructor's render ran before there was an action to
// show or hide.
void CamerasScreen::setFaceAction(QWidget* action) {
  m_faceAction = action;
  if (m_faceAction) m_faceAction->setVisible(!m_state->localCameras().isEmpty());
}

// Opens the configuration page and loads the list again once the push has completed, if the screen
// still exists.
QCoro::Task<> CamerasScreen::openDeviceConfig(CameraItem camera) {
  QPointer<CamerasScreen> self(this);
  QPointer<Navigator> nav = Navigator::of(this);
  if (!nav) co_return;
  const QVariant args(CameraConfigNav::cameraDeviceConfigArgs(camera));
  (void)co_await nav->push(QString::fromLatin1(CameraConfigNav::route), args);
  if (self) co_await self->m_state->load();
}

// Presents the edit dialog for a copy of the camera. The name is offered for every camera, the
// connection fields only for an IP camera. Both buttons close it through the close function handed
// to the builder.
QCoro::Task<> CamerasScreen::openEdit(CameraItem camera) {
  QPointer<CamerasScreen> self(this);
  const AppLocalizations& t = screenTexts(this);
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("camera-edit-dialog");
  QPointer<CamerasScreenState> state(m_state);
  request.build = [camera, state, &t](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    auto* panel = new CameraEditPanel;
    panel->setObjectName(QStringLiteral("camera-edit-dialog"));
    panel->setMinimumWidth(360);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);
    auto* title = new QLabel(t.text(tx::camerasEditCamera), panel);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() + 3);
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    auto field = [panel, column](const char* name, const QString& label, const QString& value, bool obscure) {
      HalvixTextFieldOptions o;
      o.label = label;
      o.obscure = obscure;
      auto* input = new HalvixTextField(o, panel);
      input->setObjectName(QString::fromLatin1(name));
      input->setText(value);
      column->addWidget(input);
      return input;
    };
    HalvixTextField* name = field("camera-edit-name", t.text(tx::camerasFieldName), camera.name, false);
    // Stay null for a camera that is not an IP camera; the save handler tests each one, so fields
    // that were not shown are left untouched in the edit.
    HalvixTextField* ip = nullptr;
    HalvixTextField* user = nullptr;
    HalvixTextField* password = nullptr;
    QComboBox* stream = nullptr;
    if (camera.isIp()) {
      ip = field("camera-edit-ip", t.text(tx::camerasFieldIp), camera.ip.value_or(QString()), false);
      user = field("camera-edit-username", t.text(tx::camerasFieldUsername), camera.username.value_or(QString()), false);
      // Opens blank; on save the edit carries the text as it stands, an empty string if nothing
      // was typed.
      password = field("camera-edit-password", t.text(tx::camerasFieldPassword), QString(), true);
      column->addWidget(new QLabel(t.text(tx::camerasFieldStreamType), panel));
      stream = new QComboBox(panel);
      stream->setObjectName(QStringLiteral("camera-edit-stream-type"));
      stream->addItems({QStringLiteral("RTSP"), QStringLiteral("HLS")});
      const int at = stream->findText(camera.streamType.value_or(QStringLiteral("RTSP")));
      // findText gives -1 for a type not in the box, which then falls back to entry 0, RTSP.
      stream->setCurrentIndex(at < 0 ? 0 : at);
      column->addWidget(stream);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new HalvixButton(t.text(tx::commonCancel), [close] { close(QVariant(false)); }, HalvixButtonVariant::ghost,
                                    HalvixButtonSize::sm, panel);
    cancel->setObjectName(QStringLiteral("camera-edit-cancel"));
    buttons->addWidget(cancel);
    auto* save = new HalvixButton(t.text(tx::commonSave), {}, HalvixButtonVariant::primary, HalvixButtonSize::sm, panel);
    save->setObjectName(QStringLiteral("camera-edit-save"));
    QPointer<QWidget> alive(panel);
    // The raw field pointers are copied in; fields and button are children of the same panel, so
    // they live while the button can be pressed.
    save->setOnPressed([=] {
      if (!state) return;
      CameraEditFields fields;
      fields.name = name->text();
      if (ip) fields.ip = ip->text();
      if (user) fields.username = user->text();
      if (password) fields.password = password->text();
      if (stream) fields.streamType = stream->currentText();
      fireAndForget(
          [](QPointer<CamerasScreenState> s, CameraItem cam, CameraEditFields edit, QPointer<QWidget> dialog,
             HalvixOverlayPresenter::Close done) -> QCoro::Task<> {
            if (!s) co_return;
            // A save that returns false leaves the dialog open with what was typed. The panel may
            // also have been dismissed during the request, and then done is not called.
            const bool saved = co_await s->saveEdit(std::move(cam), std::move(edit));
            if (saved && dialog) done(QVariant(true));
          }(state, camera, fields, alive, close),
          QStringLiteral("cameras.edit.save"));
    });
    buttons->addWidget(save);
    column->addLayout(buttons);
    return panel;
  };
  (void)co_await HalvixOverlayPresenter::instance().present(this, std::move(request));
  (void)self;
}

// Gives true only when the user confirmed and the state reports the deletion; a dismissed or
// cancelled dialog, a deletion reported as failed, or a screen gone by the time of the answer
// gives false.
QCoro::Task<bool> CamerasScreen::confirmDelete(CameraItem camera) {
  QPointer<CamerasScreen> self(this);
  const AppLocalizations& t = screenTexts(this);
  auto* text = new QLabel(t.text(tx::camerasDeleteCameraConfirm));
  text->setObjectName(QStringLiteral("camera-delete-text"));
  text->setWordWrap(true);
  HalvixDialog::Options options;
  options.confirmVariant = HalvixButtonVariant::danger;
  options.cancelLabel = t.text(tx::commonCancel);
  const std::optional<bool> answer =
      co_await HalvixDialog::show<bool>(this, t.text(tx::camerasDeleteCameraTitle), text, t.text(tx::commonDelete), options);
  if (!self || answer != std::optional<bool>(true)) co_return false;
  const bool deleted = co_await m_state->deleteCamera(std::move(camera));
  co_return deleted;
}

// Collects what the enlarged view needs into options, then pushes it as a route; without a
// navigator nothing happens. The camera may be a reference into a card, so the options keep a
// copy.
void CamerasScreen::openEnlargedView(const CameraItem& camera) {
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  EnlargedCameraOptions o;
  o.camera = camera;
  QPointer<CamerasScreen> self(this);
  QPointer<CamerasScreenState> state(m_state);
  o.onUnavailable = [state](const QString& id, bool hard) {
    if (state) state->markCameraUnavailable(id, hard);
  };
  if (camera.isLocal()) o.feed = m_state->feedFor(camera.localDeviceId.value_or(QString()));
  o.frames = framesOf(camera.id);
  o.faceRecognitionOn = m_state->faceRecognitionOn();
  o.faceResults = &m_state->faceResultsNotifier();
  o.referenceFaces = [state](const QString& key) -> QWidget* {
    if (!state) return nullptr;
    return ReferenceFacesPanel::build(state->aiConfig().labelsFor(key), state->aiConfig().labelPreviews());
  };
  o.onDelete = [self](const CameraItem& c) {
    fireAndForget(
        [](QPointer<CamerasScreen> s, CameraItem cam) -> QCoro::Task<> {
          if (!s) co_return;
          // The enlarged view is popped only after a confirmed and successful deletion; otherwise
          // it stays.
          const bool deleted = co_await s->confirmDelete(cam);
          if (deleted && s)
            if (Navigator* n = Navigator::of(s)) n->pop();
        }(self, c),
        QStringLiteral("cameras.enlarged.delete"));
  };
  // The builder holds its own copy of the options, as it can run after this method has returned.
  auto route = std::make_unique<Route>(RouteSettings{}, [o](Route&) -> QWidget* { return new EnlargedCameraView(o); });
  route->setTypeName(QStringLiteral("EnlargedCameraView"));
  fireAndForget(
      [](QPointer<Navigator> n, std::unique_ptr<Route> r) -> QCoro::Task<> {
        // If the navigator is gone, the route is freed with the coroutine that owns it.
        if (n) (void)co_await n->pushRoute(std::move(r));
      }(QPointer<Navigator>(nav), std::move(route)),
      QStringLiteral("cameras.enlarged"));
}

// Makes the screen, its two title bar actions and the frame around them, and returns the frame.
// The clicks are connected with the screen as context, so their handlers end with it.
QWidget* CamerasScreen::buildPage(CamerasScreenPorts ports, QWidget* parent) {
  auto* screen = new CamerasScreen(std::move(ports));
  const AppLocalizations& t = AppLocalizationScope::instance().current(screen);
  QPointer<CamerasScreen> target(screen);
  auto* add = new QToolButton;
  add->setObjectName(QStringLiteral("cameras-add"));
  add->setIcon(HalvixGlyphs::icon(HalvixGlyph::add));
  add->setToolTip(t.text(tx::camerasAddCamera));
  add->setAutoRaise(true);
  QObject::connect(add, &QToolButton::clicked, screen, [target] {
    if (!target) return;
    if (Navigator* nav = Navigator::of(target)) nav->pushNamed(QStringLiteral("/dashboard/cameras/addcamera"));
  });
  auto* face = new QToolButton;
  face->setObjectName(QStringLiteral("cameras-face-recognition"));
  face->setAutoRaise(true);
  // Draws the button for the current setting; runs once now and again on each changed.
  auto restyleFace = [face, target] {
    if (!target) return;
    const bool on = target->state().faceRecognitionOn();
    const AppLocalizations& tt = AppLocalizations::of(face);
    face->setToolTip(on ? tt.text(tx::camerasDisableFaceRecognition) : tt.text(tx::camerasEnableFaceRecognition));
    // On: the face crossed out in the accent green (pressing turns it off).
    QPixmap glyph = HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/person.svg"), 20, on ? hv(face).success : hv(face).text);
    // The pixmap is implicitly shared, so painting detaches this copy and leaves a cached one as
    // it was. The line runs from 3 to 17 in a glyph of 20, leaving 3 free at either end.
    if (on) {
      QPainter p(&glyph);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(hv(face).success, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(3, 3), QPointF(17, 17));
    }
    face->setIcon(QIcon(glyph));
    face->setProperty("on", on);
  };
  restyleFace();
  QObject::connect(face, &QToolButton::clicked, screen, [target] {
    if (target) target->state().setFaceRecognitionOn(!target->state().faceRecognitionOn());
  });
  // The button is the context here, so the connection ends together with the raw pointer that
  // restyleFace holds.
  QObject::connect(&screen->state(), &CamerasScreenState::changed, face, restyleFace);
  screen->setFaceAction(face);

  DashboardScaffoldOptions options;
  options.titleText = tx::navCameras;
  options.currentRoute = QString::fromLatin1(place);
  options.body = screen;
  options.actions = {face, add};
  options.onRefresh = [target] {
    if (target) fireAndForget(target->state().load(), QStringLiteral("cameras.load"));
  };
  auto* frame = new DashboardScaffold(std::move(options));
  // Title and add button got their texts when the page was built, so a new language has to be
  // written into them here.
  QObject::connect(&AppLocalizationScope::instance(), &AppLocalizationScope::changed, frame, [frame, add] {
    const AppLocalizations& tt = AppLocalizations::of(frame);
    frame->setTitle(tt.text(tx::navCameras));
    add->setToolTip(tt.text(tx::camerasAddCamera));
  });
  if (parent) frame->setParent(parent);
  return frame;
}

// Registers the same page as a dashboard tab and as a screen for the routes, both with default
// ports.
void CamerasScreen::registerRoutes() {
  DashboardShell::setTabBuilder(QString::fromLatin1(place), [](DashboardShell&) { return buildPage(); });
  AppRoutes::setScreenBuilder(QStringLiteral("CamerasScreen"),
                              [](const RouteTarget&, Route&) -> QWidget* { return buildPage(); });
  // The navigation offers no cameras place; until the configuration page is
  // built, its page lists the cameras with the other device screens.
  PlaceholderScreen::addEntry(QStringLiteral("/dashboard/configuration"),
                              ComingSoonEntry::route(QStringLiteral("cameras"), QStringLiteral("camera"),
                                                     [](const AppLocalizations& t) { return t.text(tx::navCameras); },
                                                     QString::fromLatin1(place)));
}
