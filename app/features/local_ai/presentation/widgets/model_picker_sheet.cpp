/*
 * Offers the models for a task, either as a draggable sheet or as the body of a page, and saves
 * the chosen one before reporting its id. The screen height decides the form: above 0 it is a
 * sheet with a grabber and its own background, at 0 a page. ModelPickerSheet lists the catalogue
 * at once, then probes the memory after its first show and rebuilds if that changes the rows.
 * ModelRowFeeder spreads the making of rows over several turns of the event loop.
 * showModelPicker() and ModelPickerScreen::build() are the two ways in, and each supplies the
 * callback that closes its form.
 */
#include "features/local_ai/presentation/widgets/model_picker_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "features/local_ai/domain/picker_order.h"
#include "features/local_ai/presentation/widgets/device_memory_chip.h"
#include "features/local_ai/presentation/widgets/model_row.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "features/local_ai/services/memory_source.h"
#include "l10n/keys/local.h"
#include "l10n/keys/msg.h"
#include "platform/platform_name.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace localai {

namespace {

// The sheet's handle; dragging it moves the sheet's top edge.
class PickerGrabber final : public QWidget {
public:
  explicit PickerGrabber(ModelPickerSheet* sheet) : m_sheet(sheet) {
    setObjectName(QStringLiteral("model-picker-grabber"));
    setFixedHeight(18);
    setCursor(Qt::SizeVerCursor);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xB0, 0xBE, 0xC5));
    // Centres a bar of 40 by 4: in a width of 400 it runs from 180 to 220.
    p.drawRoundedRect(QRectF(width() / 2.0 - 20, 7, 40, 4), 2, 2);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Global coordinates are needed because the grabber moves with the sheet's edge during the
    // drag, which would shift local ones.
    m_startY = event->globalPosition().y();
    m_startFraction = m_sheet->heightFraction();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) || !window()) return;
    const double screen = std::max(1, window()->height());
    // Moving up lowers y and so raises the fraction: from 0.6, 80 pixels up in a window 800 high
    // give 0.6 + 0.1 = 0.7. dragTo() applies the limits.
    m_sheet->dragTo(m_startFraction - (event->globalPosition().y() - m_startY) / screen);
  }

private:
  ModelPickerSheet* m_sheet;
  double m_startY = 0;
  double m_startFraction = ModelPickerSheet::openFraction;
};

// The list's area, which fills what the sheet or the page gives it. It
// prefers a fixed size, about the most a scroll area asks for, instead of
// working one out from every row made so far (and from the default font,
// which nothing else on the sheet loads): that took a fifth of the sheet's
// opening, for a size the sheet's own height and width override.
class PickerListArea final : public QScrollArea {
public:
  QSize sizeHint() const override { return QSize(576, 384); }
};

// Accepts either a task's key or its name, trying the key first; a word that is neither gives no
// task.
std::optional<ModelTask> pickerTaskFromWord(const QString& word) {
  if (const std::optional<ModelTask> byKey = ModelTaskKey::parse(word)) return byKey;
  return taskNamed(word);
}

}  // namespace

ModelRowFeeder::ModelRowFeeder(QVBoxLayout* rows, QObject* parent) : QObject(parent), m_rows(rows) {}

// Drops any earlier run, then makes the first batch before returning, so the list is not empty
// while the rest waits for the event loop. The layout must already end in an item that stays last,
// such as a stretch.
void ModelRowFeeder::start(QList<PickerEntry> entries, Make make) {
  cancel();
  m_entries = std::move(entries);
  m_make = std::move(make);
  m_next = 0;
  add(firstRows);
}

// A timer already queued cannot be taken back, so the raised generation makes it do nothing when
// it fires.
void ModelRowFeeder::cancel() {
  ++m_generation;
  m_entries.clear();
  m_next = 0;
}

void ModelRowFeeder::add(int count) {
  const qsizetype end = std::min<qsizetype>(m_entries.size(), m_next + count);
  // Index count - 1 is just before the trailing stretch: with a title, a chip and the stretch, the
  // first row goes to index 2 and the next to 3. The lower bound of 0 covers an empty layout.
  for (; m_next < end; ++m_next) m_rows->insertWidget(std::max(0, m_rows->count() - 1), m_make(m_entries.at(m_next)));
  if (done()) return;
  const quint64 generation = m_generation;
  // A zero timer returns to the event loop between batches, so painting and input get their turn.
  // The captured generation stops an old chain from feeding a newer list alongside the new chain.
  QTimer::singleShot(0, this, [this, generation] {
    if (generation == m_generation) add(laterRows);
  });
}

ModelPickerErrorView::ModelPickerErrorView(const QString& text, const QString& objectName, QWidget* parent)
    : QWidget(parent) {
  setObjectName(objectName);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 32, 24, 32);
  column->setSpacing(10);
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::error, 36, QColor(0xC6, 0x28, 0x28), devicePixelRatioF()));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto* message = new QLabel(text);
  message->setObjectName(objectName + QStringLiteral("-text"));
  // The text can carry an exception's message, which must be shown as it is and not read as
  // markup.
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setAlignment(Qt::AlignCenter);
  column->addWidget(message);
}

ModelPlatformChip::ModelPlatformChip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("model-platform-chip"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#model-platform-chip { background: #E3ECFB; border: 1px solid #9DB6E6; border-radius: 10px; }"));
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(8, 3, 10, 3);
  line->setSpacing(4);
  auto* icon = new QLabel;
  icon->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::network, 14, QColor(0x0E, 0x4A, 0xC0), devicePixelRatioF()));
  line->addWidget(icon);
  auto* label = new QLabel(QString::fromLatin1(PlatformName::display));
  label->setObjectName(QStringLiteral("model-platform-chip-text"));
  label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: #0E4AC0; border: none;"));
  line->addWidget(label);
}

ModelPickerSheet::ModelPickerSheet(ModelTask task, QList<ModelTask> extraTasks, QString slot,
                                   std::optional<QString> currentModelId, std::function<void(const QString&)> onChosen,
                                   int screenHeight, QWidget* parent)
    : QWidget(parent),
      m_task(task),
      m_extraTasks(std::move(extraTasks)),
      m_slot(std::move(slot)),
      m_current(std::move(currentModelId)),
      m_onChosen(std::move(onChosen)),
      m_screenHeight(screenHeight),
      m_scope(new LocalAiScope(this)) {
  setObjectName(QStringLiteral("model-picker-sheet"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // Only the sheet form has a grabber and a fixed height; a page leaves the height to its layout.
  if (m_screenHeight > 0) {
    outer->addWidget(new PickerGrabber(this));
    setFixedHeight(static_cast<int>(m_screenHeight * openFraction));
  }
  auto* scroll = new PickerListArea;
  scroll->setObjectName(QStringLiteral("model-picker-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(false);
  m_rows = new QVBoxLayout(inner);
  // The end of the list stays clear of the system's bottom area.
  m_rows->setContentsMargins(16, 4, 16, 32);
  m_rows->setSpacing(10);
  m_feeder = new ModelRowFeeder(m_rows, this);
  scroll->setWidget(inner);
  outer->addWidget(scroll, 1);
  rebuild();
}

ModelPickerSheet::~ModelPickerSheet() = default;

// A sheet 480 high on a screen of 800 gives 0.6. A page counts as full height, which also avoids
// dividing by 0.
double ModelPickerSheet::heightFraction() const {
  return m_screenHeight > 0 ? static_cast<double>(height()) / m_screenHeight : 1.0;
}

// Has no effect on a page. For a sheet the fraction is held between the two limits, so a drag can
// neither close it nor push it past the top limit.
void ModelPickerSheet::dragTo(double fraction) {
  if (m_screenHeight <= 0) return;
  setFixedHeight(static_cast<int>(m_screenHeight * std::clamp(fraction, minFraction, maxFraction)));
}

void ModelPickerSheet::paintEvent(QPaintEvent*) {
  if (m_screenHeight <= 0) return;
  // A light panel with rounded top corners.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const QRectF r = rect();
  // The shape reaches 20 pixels below the widget, where its lower round corners are clipped away,
  // leaving square corners at the bottom.
  path.addRoundedRect(r.adjusted(0, 0, 0, 20), 20, 20);
  p.fillPath(path, HalvixContext::hv(this).bgAlt);
}

void ModelPickerSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Later show events start no second probe.
  if (m_probed) return;
  m_probed = true;
  // After the first frame: until the answer, nothing is left out for memory.
  const QPointer<ModelPickerSheet> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        // The sheet is passed as a parameter because a coroutine's parameters live in its frame,
        // while captures would go with the temporary lambda. It is checked again after the wait.
        fireAndForget([](QPointer<ModelPickerSheet> sheet) -> QCoro::Task<> {
          const DeviceRamMb ram = co_await probeDeviceRamMb();
          if (!sheet) co_return;
          sheet->m_totalMb = ram.total;
          sheet->rebuild();
          emit sheet->memoryMeasured();
        }(self), QStringLiteral("localAi.picker.memory"));
      },
      Qt::QueuedConnection);
}

void ModelPickerSheet::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  QList<PickerEntry> entries;
  std::optional<QString> failure;
  try {
    // No install states are passed in, so unlike the inline list the order here does not take them
    // into account.
    entries = sortPickerEntries(m_scope->catalogueEntries(), m_totalMb, std::nullopt, m_task, m_extraTasks);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // The same rows again stay as they are, with their install states.
  QStringList ids;
  for (const PickerEntry& item : entries) ids.append(item.entry.id);
  // An unchanged list of ids, order included, keeps its rows. The count check lets the first build
  // through when there are no entries and the empty view is still to be made.
  if (!failure && m_rows->count() > 0 && ids == m_shown) return;
  // Stops queued batches before the layout is emptied, so none can add rows from the old list.
  m_feeder->cancel();
  while (QLayoutItem* item = m_rows->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden at once because deleteLater() leaves the widget alive until control returns to the
      // event loop.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  m_shown.clear();
  if (failure) {
    m_rows->addWidget(new ModelPickerErrorView(t.text(tx::localAiCatalogLoadFailed, *failure),
                                               QStringLiteral("model-picker-failed")));
    m_rows->addStretch(1);
    return;
  }
  if (entries.isEmpty()) {
    m_rows->addWidget(new ModelPickerErrorView(t.text(tx::localAiNoModelsForTask), QStringLiteral("model-picker-empty")));
    m_rows->addStretch(1);
    return;
  }
  auto* titleRow = new QWidget;
  titleRow->setObjectName(QStringLiteral("model-picker-title-row"));
  auto* titleLine = new QHBoxLayout(titleRow);
  titleLine->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(t.text(tx::msgChooseModelTitle));
  title->setObjectName(QStringLiteral("model-picker-title"));
  title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 800;"));
  titleLine->addWidget(title, 1);
  // As a page, the app bar carries the title already.
  title->setVisible(m_screenHeight > 0);
  // A hidden title takes no room in the layout, so this stretch keeps the platform chip at the
  // right edge.
  if (m_screenHeight <= 0) titleLine->addStretch(1);
  titleLine->addWidget(new ModelPlatformChip);
  m_rows->addWidget(titleRow);
  auto* chip = new DeviceMemoryChip(false);
  chip->setObjectName(QStringLiteral("model-picker-memory"));
  m_rows->addWidget(chip);
  const QPointer<ModelPickerSheet> self(this);
  m_shown = ids;
  // Goes in before the feeder starts, as rows are inserted ahead of the last item.
  m_rows->addStretch(1);
  // Called by the feeder, a child of the sheet, so the sheet exists here. The tap callback can run
  // later and checks for itself.
  m_feeder->start(entries, [self](const PickerEntry& item) -> QWidget* {
    const ModelEntry entry = item.entry;
    return new ModelRow(
        entry, self->m_current && *self->m_current == entry.id,
        [self, entry] {
          if (self) fireAndForget(self->selectAndPop(entry), QStringLiteral("localAi.picker.select"));
        },
        item.measuredRuntimeMb, *self->m_scope);
  });
}

// Saves first and reports second, so whoever receives the id finds the choice already stored. The
// locals outlast the sheet: if it is closed during the save, the save still completes and only the
// callback is skipped.
QCoro::Task<> ModelPickerSheet::selectAndPop(ModelEntry entry) {
  const QPointer<ModelPickerSheet> self(this);
  const LocalAiPrefs prefs = m_scope->prefs();
  const QString slot = m_slot;
  co_await prefs.setActiveModelAndPromote(entry, slot);
  if (self && self->m_onChosen) self->m_onChosen(entry.id);
}

QCoro::Task<std::optional<QString>> showModelPicker(QWidget* context, std::optional<QString> currentModelId,
                                                    ModelTask task, QString slot, QList<ModelTask> extraTasks) {
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::sheet;
  request.name = QStringLiteral("ModelPickerSheet");
  // Without a window a height of 800 is assumed; a positive value is needed to get the sheet form.
  const int screenHeight = context && context->window() ? context->window()->height() : 800;
  // Captures copies of the arguments, since the request is moved into the presenter and keeps this
  // function with it.
  request.build = [=](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return new ModelPickerSheet(task, extraTasks, slot, currentModelId,
                                [close](const QString& id) { close(QVariant(id)); }, screenHeight);
  };
  const QVariant result = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  // Anything but a non-empty string counts as closing without a choice, so callers get either a
  // real id or nothing.
  if (result.typeId() != QMetaType::QString || result.toString().isEmpty()) co_return std::nullopt;
  co_return result.toString();
}

namespace ModelPickerScreen {

QWidget* build(const QVariant& input) {
  // Input that is not a map becomes an empty one, and the defaults below apply: the chat task, no
  // extra tasks and no current model.
  const QVariantMap map = input.toMap();
  const ModelTask task = pickerTaskFromWord(map.value(QStringLiteral("task")).toString()).value_or(ModelTask::chat);
  QList<ModelTask> extra;
  // Words that name no task are skipped, so one unknown word does not spoil the rest.
  for (const QString& word : map.value(QStringLiteral("extraTasks")).toStringList())
    if (const std::optional<ModelTask> t = pickerTaskFromWord(word)) extra.append(*t);
  QString slot = map.value(QStringLiteral("slot")).toString();
  // Without a slot of its own the choice is stored under the task's preference key.
  if (slot.isEmpty()) slot = preferenceKeyOf(task);
  const QString current = map.value(QStringLiteral("current")).toString();

  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("model-picker-page"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new HalvixAppBar(AppLocalizations::of(page).text(tx::msgChooseModelTitle)));
  const QPointer<QWidget> self(page);
  // The screen height of 0 passed below selects the page form; the stretch factor of 1 gives it
  // the room under the app bar. A choice pops the page with the model's id as its result.
  column->addWidget(new ModelPickerSheet(
                        task, extra, slot, current.isEmpty() ? std::nullopt : std::optional<QString>(current),
                        [self](const QString& id) {
                          if (!self) return;
                          if (Navigator* nav = Navigator::of(self)) nav->pop(QVariant(id));
                        },
                        0),
                    1);
  return page;
}

// Has to run before the route is first opened. A target without input is built from an empty
// value, which build() accepts.
void registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(routeName),
                              [](const RouteTarget& target, Route&) -> QWidget* {
                                return build(target.input.value_or(QVariant()));
                              });
}

}  // namespace ModelPickerScreen

}  // namespace localai
