/*
 * Shows a camera AI configuration held elsewhere as a scrolling list of cards, and passes each
 * click, drag or keystroke on to that configuration. When the configuration, the screen or the
 * face previews signal a change, one refresh is queued; it updates the header, then the cards
 * already built, and an open card updates its body too. Each camera first gets a plain slot widget
 * that carries its key, and the card is made inside it once the slot comes near the viewport. Slot
 * positions are therefore only usable while the view is visible and its list has been laid out.
 */
#include "features/cameras/presentation/widgets/ai_config_view.h"

#include "core/design_system/halvix_text_label.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/shared/utils/ordered_json.h"
#include "features/cameras/presentation/controller/camera_ai_config_state.h"
#include "features/cameras/presentation/controller/cameras_screen_state.h"
#include "features/cameras/presentation/widgets/face_label_chip.h"
#include "l10n/keys/cameras.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const AppLocalizations& aiViewTexts(const QWidget* w) { return AppLocalizations::of(w); }

// Children in rows, wrapping at the width.
class AiConfigFlowLayout : public QLayout {
public:
  // arrange() works on the full rectangle and ignores contents margins, so they are set to zero
  // here. A non-zero margin would have no effect on where the items go.
  explicit AiConfigFlowLayout(QWidget* parent, int spacing = 8) : QLayout(parent), m_gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
  }
  // QLayout does not delete its items itself. The widgets behind them belong to their parent
  // widget and are not deleted here.
  ~AiConfigFlowLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { m_items.append(item); }
  int count() const override { return int(m_items.size()); }
  QLayoutItem* itemAt(int i) const override { return m_items.value(i); }
  // The null result for an index out of range is what ends the loops in the destructor and in
  // aiViewClear().
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // A dry run of arrange(): it measures the wrapped height for the width and moves nothing.
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  void setGeometry(const QRect& r) override {
    QLayout::setGeometry(r);
    arrange(r, true);
  }
  QSize sizeHint() const override { return minimumSize(); }
  // The size of the largest single item, not of a full row, so the parent can shrink until one
  // item fits. The height of the wrapped rows reaches the parent through heightForWidth().
  QSize minimumSize() const override {
    QSize s;
    for (QLayoutItem* item : m_items) s = s.expandedTo(item->minimumSize());
    return s;
  }

private:
  // Fills rows from the leading edge and returns the total height; items move only when `apply` is
  // set. With width 200, gap 8 and items 90, 90 and 60 wide, the second starts at 98 and ends at
  // 188, but the third would run from 196 to 256 and wraps. If all are 24 high, the result is 24 +
  // 8 + 24 = 56.
  int arrange(const QRect& r, bool apply) const {
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0, y = r.y(), rowHeight = 0;
    for (QLayoutItem* item : m_items) {
      const QSize hint = item->sizeHint();
      // The test for x > 0 keeps an item wider than the whole row on the row it starts, instead of
      // leaving an empty row above it.
      if (x > 0 && x + hint.width() > r.width()) {
        x = 0;
        y += rowHeight + m_gap;
        rowHeight = 0;
      }
      if (apply) {
        // x counts from the right edge in a right-to-left layout. QRect::right() is the last pixel
        // inside, hence the + 1: in a rectangle from 0 to 199, a first item 90 wide gets left =
        // 199 - 0 - 90 + 1 = 110 and ends at 199.
        const int left = rtl ? r.right() - x - hint.width() + 1 : r.x() + x;
        item->setGeometry(QRect(QPoint(left, y), hint));
      }
      x += hint.width() + m_gap;
      rowHeight = std::max(rowHeight, hint.height());
    }
    // The last row has no gap below it, and an empty layout gives 0.
    return y + rowHeight - r.y();
  }
  QList<QLayoutItem*> m_items;
  int m_gap;
};

// A pointSize of 0 keeps the label's own font size.
QLabel* aiViewLabel(const QString& text, QWidget* parent, int pointSize = 0, bool bold = false) {
  auto* l = new HalvixTextLabel(text, parent);
  l->setWordWrap(true);
  if (pointSize > 0 || bold) {
    QFont f = l->font();
    if (pointSize > 0) f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
  }
  return l;
}

void aiViewTint(QLabel* label, const QColor& color) {
  // Refreshes run often, and setting an equal palette again would be needless work for the label.
  if (label->palette().color(QPalette::WindowText) == color) return;
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
}

QColor aiViewGreen() { return QColor(0x2E, 0x7D, 0x32); }

// The camera of a key among the screen's cameras.
std::optional<CameraItem> aiViewCamera(CamerasScreenState& screen, const QString& key) {
  // The first match wins. Callers must handle the empty result, since a card can outlive its
  // camera in the list until the next rebuild.
  for (const CameraItem& c : screen.allCameras())
    if (CameraAiConfigState::cameraKey(c) == key) return c;
  return std::nullopt;
}

// Empties a layout, nested ones included. Taking an item out leaves its widget a visible child of
// the parent, so the widget is hidden at once; its deletion waits for the event loop, because one
// of its own signals may still be running.
void aiViewClear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (QLayout* inner = item->layout()) aiViewClear(inner);
    delete item;
  }
}

}  // namespace

// Keeps references to the screen and its AI configuration, so both must outlive this view.
AiConfigView::AiConfigView(CamerasScreenState& screen, QWidget* parent)
    : QWidget(parent), m_screen(screen), m_config(screen.aiConfig()) {
  setObjectName(QStringLiteral("cameras-ai-config"));
  // Made before anything else because the connections below and refresh() use it.
  m_previews = new AiConfigPreviews(this);
  const AppLocalizations& t = aiViewTexts(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);

  auto* titleRow = new QHBoxLayout;
  auto* gear = new QLabel(this);
  gear->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::rule, 24, hv(this).primary));
  titleRow->addWidget(gear, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->addWidget(aiViewLabel(t.text(tx::camerasAiFaceDetectionConfig), this, 16, true));
  QLabel* subtitle = aiViewLabel(t.text(tx::camerasAiConfigSubtitle), this);
  aiViewTint(subtitle, hv(this).textMuted);
  titles->addWidget(subtitle);
  titleRow->addLayout(titles, 1);
  column->addLayout(titleRow);

  auto* controls = new QHBoxLayout;
  m_status = aiViewLabel(QString(), this);
  m_status->setObjectName(QStringLiteral("ai-config-status"));
  controls->addWidget(m_status);
  m_switch = new HalvixSwitch(m_config.backgroundAiEnabled(), [this](bool on) { m_config.setBackgroundAiEnabled(on); });
  m_switch->setParent(this);
  m_switch->setObjectName(QStringLiteral("ai-config-background"));
  controls->addWidget(m_switch);
  controls->addStretch(1);
  m_refresh = new QToolButton(this);
  m_refresh->setObjectName(QStringLiteral("ai-config-refresh-faces"));
  m_refresh->setAutoRaise(true);
  m_refresh->setToolTip(t.text(tx::camerasLoadRefreshFaces));
  m_refresh->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::restart, 20, hv(this).text)));
  connect(m_refresh, &QToolButton::clicked, this,
          [this] { fireAndForget(m_previews->load(true), QStringLiteral("cameras.previews.refresh")); });
  controls->addWidget(m_refresh);
  m_refreshSpinner = new HalvixSpinner(16, this);
  m_refreshSpinner->setFixedSize(20, 20);
  controls->addWidget(m_refreshSpinner);
  // The button is disabled while saving, but only by a refresh that runs later. This check drops a
  // second click that arrives before then.
  m_save = new HalvixButton(t.text(tx::camerasSaveConfig), [this] {
    if (!m_config.isSaving()) fireAndForget(m_config.save(), QStringLiteral("cameras.ai.save"));
  });
  m_save->setParent(this);
  m_save->setObjectName(QStringLiteral("ai-config-save"));
  controls->addWidget(m_save);
  column->addLayout(controls);

  m_summary = aiViewLabel(QString(), this);
  m_summary->setObjectName(QStringLiteral("ai-config-summary"));
  aiViewTint(m_summary, aiViewGreen());
  column->addWidget(m_summary);

  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("ai-config-cameras"));
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(m_scroll);
  m_list = new QVBoxLayout(body);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(8);
  // The stretch stays the last item and keeps the cards at the top; rebuildCameraList() inserts
  // the slots in front of it.
  m_list->addStretch(1);
  m_scroll->setWidget(body);
  column->addWidget(m_scroll, 1);
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleCards(); });
  // The list laid out anew: its slots stand where they show.
  connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { buildVisibleCards(false); });

  connect(&m_config, &CameraAiConfigState::changed, this, &AiConfigView::scheduleRefresh);
  connect(&m_screen, &CamerasScreenState::changed, this, &AiConfigView::scheduleRefresh);
  connect(m_previews, &AiConfigPreviews::changed, this, &AiConfigView::scheduleRefresh);
  // Loaded previews go straight into the configuration, without waiting for the queued refresh.
  connect(m_previews, &AiConfigPreviews::previewsLoaded, &m_config, &CameraAiConfigState::mergePreviews);

  m_previews->setCurrentUserId(m_screen.currentUserId());
  m_previews->setLabels(m_config.availableLabels());
  fireAndForget(m_previews->prime(), QStringLiteral("cameras.previews.prime"));
  // The view is not shown yet, so this fills the header and makes the slots but no cards. The
  // cards follow after showEvent().
  refresh();
}

AiConfigView::~AiConfigView() = default;

// Joins a burst of changes into one refresh: ten signals in the same turn of the event loop start
// one timer. The timer is tied to this view, so it does not fire once the view is destroyed.
void AiConfigView::scheduleRefresh() {
  // A hidden tab catches up when it shows.
  if (!isVisible()) {
    m_stale = true;
    return;
  }
  if (m_refreshQueued) return;
  m_refreshQueued = true;
  QTimer::singleShot(0, this, [this] { refresh(); });
}

void AiConfigView::refresh() {
  // Both flags are cleared before the work, so a change signalled during this refresh queues
  // another one instead of being lost.
  m_refreshQueued = false;
  m_stale = false;
  const AppLocalizations& t = aiViewTexts(this);
  // User and labels are handed over on each refresh, so a change to either after construction
  // reaches the previews.
  m_previews->setCurrentUserId(m_screen.currentUserId());
  m_previews->setLabels(m_config.availableLabels());
  const bool on = m_config.backgroundAiEnabled();
  m_status->setText(on ? t.text(tx::camerasBackgroundAiOn) : t.text(tx::camerasBackgroundAiOff));
  aiViewTint(m_status, on ? aiViewGreen() : hv(this).textMuted);
  // After the user's own click the switch already shows the stored value and is left alone.
  if (m_switch->value() != on) m_switch->setValue(on);
  const bool loading = m_previews->isLoading();
  m_refresh->setEnabled(!loading);
  m_refresh->setVisible(!loading);
  m_refreshSpinner->setVisible(loading);
  const bool saving = m_config.isSaving();
  m_save->setLabel(saving ? t.text(tx::camerasSavingConfig) : t.text(tx::camerasSaveConfig));
  m_save->setLoading(saving);
  m_save->setEnabled(!saving);

  // Counts cameras with at least one label, and different labels across all of them. Cameras with
  // {Ann, Bob}, {Bob} and {} give 2 configured cameras and 2 labels.
  int configured = 0;
  QSet<QString> distinct;
  for (const QStringList& labels : m_config.labelsByCamera()) {
    if (labels.isEmpty()) continue;
    ++configured;
    for (const QString& l : labels) distinct.insert(l);
  }
  m_summary->setVisible(configured > 0);
  m_summary->setText(t.text(tx::camerasConfiguredSummary, QString::number(configured), QString::number(distinct.size())));

  QStringList keys;
  for (const CameraItem& c : m_screen.allCameras()) keys << CameraAiConfigState::cameraKey(c);
  // The comparison includes the order, so a mere reordering also rebuilds the slots. Cards go with
  // their slots, which means open cards come back closed; an unchanged list keeps them.
  const bool listed = keys != m_cameraKeys;
  if (listed) {
    m_cameraKeys = keys;
    rebuildCameraList();
  }
  for (QWidget* slot : m_slots)
    if (auto* card = slot->findChild<CameraAiCard*>(QString(), Qt::FindDirectChildrenOnly)) card->refresh();
  // New slots are placed and filled at once; cards that only changed what
  // they say are placed by the next layout, and the list's new height has
  // any slot it brings into view filled then.
  if (listed) buildVisibleCards();
}

// Replaces each slot with a new one, without making cards. The slots must match m_cameraKeys, so
// the caller sets the keys first.
void AiConfigView::rebuildCameraList() {
  for (QWidget* slot : m_slots) {
    m_list->removeWidget(slot);
    slot->deleteLater();
  }
  m_slots.clear();
  for (int i = 0; i < m_cameraKeys.size(); ++i) {
    // A slot the height of a closed card until it scrolls into view.
    auto* slot = new QWidget(m_list->parentWidget());
    // Lets cardFor() and buildVisibleCards() find the camera of a slot that has no card yet.
    slot->setProperty("cameraKey", m_cameraKeys[i]);
    auto* inner = new QVBoxLayout(slot);
    inner->setContentsMargins(0, 0, 0, 0);
    slot->setMinimumHeight(64);
    // count() - 1 is the index of the trailing stretch: the first slot goes in at 0 with one item
    // present, the second at 1 with two, so the slots keep the order of the keys.
    m_list->insertWidget(m_list->count() - 1, slot);
    // A layout skips hidden widgets, and a new child of a visible parent starts hidden. Without
    // this the slots would take no room when buildVisibleCards() lays out the list in the same
    // pass.
    slot->show();
    m_slots << slot;
  }
}

// Gives a card to each slot in or near the viewport. It can be called at any time: slots that have
// a card are skipped, and a hidden view does nothing.
void AiConfigView::buildVisibleCards(bool place) {
  // Placing the slots resizes the list, which asks again.
  if (!isVisible() || m_placing) return;
  // Set for the whole method and restored on leaving it, so the rangeChanged signal caused by the
  // resize below does not enter it again.
  const QScopedValueRollback<bool> placing(m_placing, true);
  if (place) {
    // The slots' places first: new slots have none until the list is laid out.
    QWidget* body = m_scroll->widget();
    body->layout()->activate();
    const int needed = body->sizeHint().height();
    // The scroll area would resize the body only later, so it is enlarged now. It is never shrunk
    // here.
    if (body->height() < needed) body->resize(std::max(body->width(), m_scroll->viewport()->width()), needed);
    // The slots must have their places at the new size before geometry() is read below.
    body->layout()->activate();
  }
  // The visible part in the body's coordinates, the same ones the slots' geometry uses.
  const QRect viewport(QPoint(0, m_scroll->verticalScrollBar()->value()), m_scroll->viewport()->size());
  for (QWidget* slot : m_slots) {
    // Cards are not removed when they scroll out of view, so an open card stays open.
    if (slot->findChild<CameraAiCard*>(QString(), Qt::FindDirectChildrenOnly)) continue;
    // The margin is one closed slot above and below. Scrolled to 300 with a viewport 400 high, the
    // visible rows are 300 to 699 and the tested ones 236 to 763: a slot at 720 gets its card
    // early, one at 792 does not.
    if (!slot->geometry().intersects(viewport.adjusted(0, -64, 0, 64))) continue;
    // The card must be a direct child of its slot, since the lookups search direct children only.
    auto* card = new CameraAiCard(m_screen, *m_previews, slot->property("cameraKey").toString(), slot);
    slot->layout()->addWidget(card);
    // From here on the card's own height decides, and it changes when the card opens or closes.
    slot->setMinimumHeight(0);
  }
}

int AiConfigView::builtCards() const {
  int n = 0;
  for (QWidget* slot : m_slots)
    if (slot->findChild<CameraAiCard*>(QString(), Qt::FindDirectChildrenOnly)) ++n;
  return n;
}

// Returns null for an unknown camera and also for one whose card has not been made yet. The key is
// made canonical first, so it can match the form stored on the slots.
CameraAiCard* AiConfigView::cardFor(const QString& cameraKey) const {
  for (QWidget* slot : m_slots)
    if (slot->property("cameraKey").toString() == CameraAiConfigState::canonicalKey(cameraKey))
      return slot->findChild<CameraAiCard*>(QString(), Qt::FindDirectChildrenOnly);
  return nullptr;
}

void AiConfigView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Waits one turn of the event loop so that the view has its final size. A refresh missed while
  // hidden runs first because it may replace the slots; the second call fills slots that were made
  // before the view was shown.
  QTimer::singleShot(0, this, [this] {
    if (m_stale) refresh();
    buildVisibleCards();
  });
}

void AiConfigView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A taller view can uncover slots that have no card yet.
  buildVisibleCards();
}

namespace {

class AiCardHeader : public QWidget {
public:
  AiCardHeader(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  // Counts as a tap only when the left button is released inside the header, so dragging off it
  // cancels.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

}  // namespace

// Starts closed, with only the header built. The screen and the previews are kept by reference and
// must outlive the card.
CameraAiCard::CameraAiCard(CamerasScreenState& screen, AiConfigPreviews& previews, QString cameraKey, QWidget* parent)
    : QWidget(parent), m_screen(screen), m_previews(previews), m_key(std::move(cameraKey)) {
  setObjectName(QStringLiteral("ai-config-card"));
  setAttribute(Qt::WA_StyledBackground);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, hv(this).surface);
  setPalette(pal);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  auto* header = new AiCardHeader([this] { setExpanded(!isExpanded()); }, this);
  header->setObjectName(QStringLiteral("ai-config-card-header"));
  m_headerButton = header;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  m_icon = new QLabel(header);
  row->addWidget(m_icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  m_name = aiViewLabel(QString(), header, 0, true);
  texts->addWidget(m_name);
  m_labelsLine = aiViewLabel(QString(), header);
  m_labelsLine->setObjectName(QStringLiteral("ai-config-card-labels"));
  texts->addWidget(m_labelsLine);
  row->addLayout(texts, 1);
  column->addWidget(header);
  refresh();
}

// m_body doubles as the open state. Clearing it at once makes the card count as closed while the
// old widget still waits for deletion, and keeps refresh() away from the chips, slider and people
// pointers, which are valid only while a body exists.
void CameraAiCard::setExpanded(bool expanded) {
  if (expanded == isExpanded()) return;
  if (expanded) {
    buildBody();
  } else {
    layout()->removeWidget(m_body);
    m_body->deleteLater();
    m_body = nullptr;
  }
}

void CameraAiCard::refresh() {
  const AppLocalizations& t = aiViewTexts(this);
  const std::optional<CameraItem> camera = aiViewCamera(m_screen, m_key);
  const QStringList labels = m_screen.aiConfig().labelsFor(m_key);
  // Falls back to the key when the camera is no longer in the screen's list.
  m_name->setText(camera ? camera->name : m_key);
  const QColor tone = labels.isEmpty() ? hv(this).textMuted : aiViewGreen();
  const QPixmap icon = HalvixGlyphs::cachedSvg(
      camera && camera->isLocal() ? QStringLiteral("assets/icons/camera.svg") : QStringLiteral("assets/icons/video.svg"), 22, tone);
  // Equal cache keys mean the same pixmap, so the label is not repainted for nothing.
  if (m_icon->pixmap().cacheKey() != icon.cacheKey()) m_icon->setPixmap(icon);
  m_labelsLine->setText(labels.isEmpty() ? t.text(tx::camerasNoLabelsTapConfigure)
                                         : t.text(tx::camerasSelectedLabelsList, QString::number(labels.size()), labels.join(QStringLiteral(", "))));
  aiViewTint(m_labelsLine, tone);
  if (m_body) refreshBody();
}

// Builds the fixed frame of an open card and leaves the changing parts as empty holders, which
// refreshBody() fills at the end.
void CameraAiCard::buildBody() {
  const AppLocalizations& t = aiViewTexts(this);
  CameraAiConfigState& config = m_screen.aiConfig();
  m_body = new QWidget(this);
  m_body->setObjectName(QStringLiteral("ai-config-card-body"));
  auto* column = new QVBoxLayout(m_body);
  column->setContentsMargins(0, 8, 0, 0);
  auto* pick = new QHBoxLayout;
  pick->addWidget(aiViewLabel(t.text(tx::camerasSelectPeopleToDetect), m_body), 1);
  auto* refreshLabels = new QToolButton(m_body);
  refreshLabels->setObjectName(QStringLiteral("ai-config-refresh-labels"));
  refreshLabels->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  refreshLabels->setAutoRaise(true);
  refreshLabels->setText(t.text(tx::camerasRefresh));
  refreshLabels->setIcon(QIcon(HalvixGlyphs::pixmap(HalvixGlyph::restart, 16, hv(this).primary)));
  connect(refreshLabels, &QToolButton::clicked, this, [this] {
    fireAndForget(m_screen.aiConfig().loadAvailableLabels(), QStringLiteral("cameras.ai.labels"));
  });
  pick->addWidget(refreshLabels);
  column->addLayout(pick);
  m_chips = new QWidget(m_body);
  m_chips->setObjectName(QStringLiteral("ai-config-chips"));
  // A layout constructed with a parent installs itself on it; refreshBody() reaches it through
  // m_chips->layout().
  new AiConfigFlowLayout(m_chips);
  column->addWidget(m_chips);

  auto* interval = new QHBoxLayout;
  interval->addWidget(aiViewLabel(t.text(tx::camerasNotificationIntervalMinutes), m_body), 1);
  m_intervalHolder = new QWidget(m_body);
  auto* holderRow = new QHBoxLayout(m_intervalHolder);
  holderRow->setContentsMargins(0, 0, 0, 0);
  interval->addWidget(m_intervalHolder);
  column->addLayout(interval);
  // Forgets what an earlier body showed. Otherwise a card closed and opened again without changes
  // would compare equal in refreshBody() and stay empty; -1 means that no interval field exists
  // yet.
  m_intervalShown = -1;
  m_chipsSignature.clear();
  m_peopleSignature.clear();

  auto* accuracyRow = new QHBoxLayout;
  accuracyRow->addWidget(aiViewLabel(t.text(tx::camerasNotificationAccuracy), m_body), 1);
  m_accuracy = aiViewLabel(QString(), m_body, 0, true);
  m_accuracy->setObjectName(QStringLiteral("ai-config-accuracy"));
  accuracyRow->addWidget(m_accuracy);
  column->addLayout(accuracyRow);
  auto* slider = new QSlider(Qt::Horizontal, m_body);
  slider->setObjectName(QStringLiteral("ai-config-accuracy-slider"));
  slider->setAccessibleName(t.text(tx::camerasNotificationAccuracy));
  // The range comes before the value because QSlider starts at 0 to 99 and would cut a value of
  // 100 to 99. The signal is connected after both, so filling the slider stores nothing.
  slider->setRange(1, 100);
  slider->setValue(config.confidenceFor(m_key));
  connect(slider, &QSlider::valueChanged, this, [this](int value) {
    m_screen.aiConfig().setConfidence(m_key, std::clamp(value, 1, 100));
  });
  m_slider = slider;
  column->addWidget(slider);

  auto* divider = new QFrame(m_body);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  column->addWidget(aiViewLabel(t.text(tx::camerasConnectedPeopleSettings), m_body, 0, true));
  QLabel* hint = aiViewLabel(t.text(tx::camerasConnectedPeopleHint), m_body);
  aiViewTint(hint, hv(this).textMuted);
  column->addWidget(hint);
  m_people = new QWidget(m_body);
  m_people->setObjectName(QStringLiteral("ai-config-people"));
  auto* peopleColumn = new QVBoxLayout(m_people);
  peopleColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_people);
  layout()->addWidget(m_body);
  refreshBody();
}

// Brings the open body in line with the configuration. Chips, interval, accuracy and people each
// have their own test for a change, so an edit in one part does not replace the widgets of
// another.
void CameraAiCard::refreshBody() {
  const AppLocalizations& t = aiViewTexts(this);
  CameraAiConfigState& config = m_screen.aiConfig();
  const QStringList available = config.availableLabels();
  const QStringList selected = config.labelsFor(m_key);

  // The chips and the people rows are made anew only when what they show
  // changed, so a change elsewhere (faces found every half second) leaves
  // the widgets under the pointer alone.
  QStringList shown{available.join(u'\x1f'), selected.join(u'\x1f')};
  // Adds one entry per label, empty without a preview, so a picture that arrives later changes the
  // signature and the chips are made again.
  for (const QString& label : available) {
    const std::optional<PictureItem> preview = m_previews.previews().value(label);
    shown << (preview ? FaceImageCaches::fullKey(*preview) : QString());
  }
  // Control characters separate the parts so that spaces or commas in names cannot make two
  // different lists look alike. With no labels at all the signature is still one separator, not
  // empty, so it differs from the cleared one and the notice below gets built.
  const QString chipsSignature = shown.join(u'\x1e');
  const bool chipsChanged = chipsSignature != m_chipsSignature;
  m_chipsSignature = chipsSignature;
  if (chipsChanged) aiViewClear(m_chips->layout());
  // The empty branch stops an unchanged body from getting the notice a second time; the loop
  // further down runs over an empty list for the same reason.
  if (!chipsChanged) {
  } else if (available.isEmpty()) {
    auto* none = aiViewLabel(t.text(tx::camerasNoLabelsAvailable), m_chips);
    m_chips->layout()->addWidget(none);
    auto* load = new QToolButton(m_chips);
    load->setObjectName(QStringLiteral("ai-config-load-labels"));
    load->setText(t.text(tx::camerasLoadLabels));
    connect(load, &QToolButton::clicked, this, [this] {
      fireAndForget(m_screen.aiConfig().loadAvailableLabels(), QStringLiteral("cameras.ai.labels"));
    });
    m_chips->layout()->addWidget(load);
  }
  for (const QString& label : chipsChanged ? available : QStringList()) {
    // A click only changes the configuration. The selection is part of the signature, so the next
    // refresh replaces the chips to show it.
    auto* chip = new FaceLabelChip(label, selected.contains(label), m_previews.previews().value(label),
                                   [this, label] { m_screen.aiConfig().toggleLabel(m_key, label); }, m_chips);
    m_chips->layout()->addWidget(chip);
  }

  // The interval field is made anew whenever the stored interval changes.
  const int interval = config.cooldownMinutesFor(m_key);
  // Typing leads here too, since each keystroke is stored. Going from 5 to 15 stores 15, which
  // differs from the 5 shown, so the next refresh puts in a new field with 15.
  if (interval != m_intervalShown) {
    bool hadFocus = false;
    if (auto* old = m_intervalHolder->findChild<QLineEdit*>()) {
      // Must be read before hide(), which takes the focus away. The new field gets it back below,
      // so the user can go on typing.
      hadFocus = old->hasFocus();
      m_intervalHolder->layout()->removeWidget(old);
      old->hide();
      old->deleteLater();
    }
    auto* field = new QLineEdit(QString::number(interval), m_intervalHolder);
    field->setObjectName(QStringLiteral("ai-config-interval"));
    field->setFixedWidth(64);
    field->setAlignment(Qt::AlignCenter);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
      bool ok = false;
      const int minutes = text.trimmed().toInt(&ok);
      // " 15 " stores 15; an empty text, "0", "-3" or "abc" stores the default.
      m_screen.aiConfig().setCooldownMinutes(m_key, ok && minutes >= 1 ? minutes : CameraAIConfig::defaultCooldownMinutes);
    });
    m_intervalHolder->layout()->addWidget(field);
    if (hadFocus) field->setFocus();
    m_intervalShown = interval;
  }

  const int accuracy = config.confidenceFor(m_key);
  m_accuracy->setText(QString::number(accuracy) + u'%');
  // A slider held by the user is not moved, or it would jump under the pointer.
  if (auto* slider = qobject_cast<QSlider*>(m_slider); slider && slider->value() != accuracy && !slider->isSliderDown()) {
    // Without the blocker, setValue() would emit valueChanged and write the value back as if the
    // user had set it.
    const QSignalBlocker quiet(slider);
    slider->setValue(accuracy);
  }

  const QList<UserNotificationConfig> recipients = config.recipientsFor(m_key);
  struct Person {
    QString id, name, email;
    bool me;
  };
  QList<Person> people;
  // The current user comes first, and only once the name is known. Connections without a user id
  // are left out, because the id is what the toggles below store.
  if (!m_screen.currentUserName().isEmpty())
    people << Person{m_screen.currentUserId(), m_screen.currentUserName(), m_screen.currentUserEmail(), true};
  for (const ConnectionListItem& c : m_screen.connections())
    if (!c.user.userId.isEmpty()) people << Person{c.user.userId, c.user.displayName(), c.user.email.value_or(QString()), false};
  QStringList peopleShown{available.join(u'\x1f')};
  for (const Person& person : people) peopleShown << person.id + u'\x1f' + person.name + u'\x1f' + person.email;
  // The full JSON of each recipient goes in, so a switched channel or watched label also rebuilds
  // the rows.
  for (const UserNotificationConfig& r : recipients)
    peopleShown << QString::fromUtf8(OrderedJsonIo::toBytes(r.toJson()));
  const QString peopleSignature = peopleShown.join(u'\x1e');
  // The people rows must stay the last part of this method: anything placed after this return
  // would be skipped whenever they are unchanged.
  if (peopleSignature == m_peopleSignature) return;
  m_peopleSignature = peopleSignature;
  aiViewClear(m_people->layout());
  for (const Person& person : people) {
    const auto found = std::find_if(recipients.cbegin(), recipients.cend(),
                                    [&](const UserNotificationConfig& r) { return r.userId() == person.id; });
    // `found` may be read only when this is true; the channel and label parts below test it first.
    const bool recipient = found != recipients.cend();
    auto* row = new QWidget(m_people);
    row->setObjectName(QStringLiteral("ai-config-person"));
    row->setProperty("userId", person.id);
    if (recipient) {
      row->setAutoFillBackground(true);
      QPalette p = row->palette();
      p.setColor(QPalette::Window, hv(this).primarySoft);
      row->setPalette(p);
    }
    auto* rowColumn = new QVBoxLayout(row);
    rowColumn->setContentsMargins(6, 4, 6, 4);
    auto* line = new QHBoxLayout;
    // Copies for the callbacks, which run long after `people` is gone.
    const QString id = person.id, name = person.name;
    // The new tick state is ignored and the stored state toggled instead. This stays in step
    // because the box was created from the stored state.
    auto* tick = new HalvixCheckbox(recipient, [this, id, name](bool) { m_screen.aiConfig().toggleRecipient(m_key, id, name); });
    tick->setParent(row);
    tick->setObjectName(QStringLiteral("ai-config-recipient"));
    line->addWidget(tick);
    auto* nameColumn = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(aiViewLabel(person.name, row, 0, true));
    if (person.me) {
      auto* badge = new HalvixBadge(t.text(tx::camerasMe), HalvixTone::info, row);
      nameRow->addWidget(badge);
    }
    nameRow->addStretch(1);
    nameColumn->addLayout(nameRow);
    if (!person.email.isEmpty()) {
      QLabel* mail = aiViewLabel(person.email, row);
      aiViewTint(mail, hv(this).textMuted);
      nameColumn->addWidget(mail);
    }
    line->addLayout(nameColumn, 1);
    if (recipient) {
      // The first member is the name toggleChannel() receives and also the end of the switch's
      // object name, as in ai-config-channel-sms; only the caption is translated.
      const struct {
        const char* channel;
        bool on;
        QString caption;
      } channels[] = {{"email", found->email(), t.text(tx::camerasChannelEmail)},
                      {"sms", found->sms(), t.text(tx::camerasChannelSms)},
                      {"push", found->push(), t.text(tx::camerasChannelPush)}};
      for (const auto& ch : channels) {
        auto* box = new QVBoxLayout;
        const QString channel = QString::fromLatin1(ch.channel);
        auto* toggle = new HalvixSwitch(ch.on, [this, id, channel](bool) { m_screen.aiConfig().toggleChannel(m_key, id, channel); });
        toggle->setParent(row);
        toggle->setObjectName(QStringLiteral("ai-config-channel-") + channel);
        box->addWidget(toggle, 0, Qt::AlignHCenter);
        QLabel* caption = aiViewLabel(ch.caption, row);
        caption->setAlignment(Qt::AlignHCenter);
        aiViewTint(caption, ch.on ? hv(this).info : hv(this).textMuted);
        box->addWidget(caption);
        line->addLayout(box);
      }
    }
    rowColumn->addLayout(line);
    if (recipient && !available.isEmpty()) {
      rowColumn->addWidget(aiViewLabel(t.text(tx::camerasWatchForLabels), row));
      auto* watch = new QWidget(row);
      watch->setObjectName(QStringLiteral("ai-config-watch-labels"));
      new AiConfigFlowLayout(watch, 6);
      for (const QString& label : available) {
        auto* chip = new QToolButton(watch);
        chip->setObjectName(QStringLiteral("ai-config-watch-label"));
        chip->setText(label);
        chip->setCheckable(true);
        chip->setChecked(found->watchLabels().contains(label));
        // setChecked() does not emit clicked, so showing the stored choice never toggles it.
        connect(chip, &QToolButton::clicked, this,
                [this, id, label] { m_screen.aiConfig().toggleRecipientLabel(m_key, id, label); });
        watch->layout()->addWidget(chip);
      }
      rowColumn->addWidget(watch);
    }
    m_people->layout()->addWidget(row);
  }
}
