/*
 * Sorts the catalogue with the figures known so far and replaces the rows when the outcome
 * differs. The constructor builds a first list without figures; the first show queues
 * startLoads(), whose three reads finish in no fixed order, and each stores its figure, calls
 * rebuild() and emits figuresChanged. A ModelRowFeeder adds the rows in batches, and using a row
 * runs select(). The list can be destroyed while any of this waits, so the asynchronous steps hold
 * a QPointer to it.
 */
#include "features/local_ai/presentation/widgets/inline_model_list.h"

#include "core/runtime/async.h"
#include "features/local_ai/data/runtime_ram_store.h"
#include "features/local_ai/domain/picker_order.h"
#include "features/local_ai/presentation/widgets/device_memory_chip.h"
#include "features/local_ai/presentation/widgets/model_picker_sheet.h"
#include "features/local_ai/presentation/widgets/model_row.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "features/local_ai/services/memory_source.h"
#include "features/local_ai/services/model_manager.h"
#include "l10n/keys/local.h"
#include "l10n/keys/msg.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace localai {

InlineModelList::InlineModelList(ModelTask task, QString taskKey, std::function<void(const ModelEntry&)> onSelected,
                                 LocalAiScope& scope, QWidget* parent)
    : QWidget(parent), m_task(task), m_taskKey(std::move(taskKey)), m_onSelected(std::move(onSelected)), m_scope(scope) {
  setObjectName(QStringLiteral("inline-model-list"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("inline-model-list-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  m_rows = new QVBoxLayout(inner);
  // Room below the last row, so it stays reachable above the system's bars.
  m_rows->setContentsMargins(16, 12, 16, 32);
  m_rows->setSpacing(10);
  m_feeder = new ModelRowFeeder(m_rows, this);
  scroll->setWidget(inner);
  outer->addWidget(scroll);
  rebuild();
}

InlineModelList::~InlineModelList() = default;

QStringList InlineModelList::shownIds() const { return m_shown; }

void InlineModelList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again whenever the list reappears; the flag keeps the reads to one round.
  if (m_loadsStarted) return;
  m_loadsStarted = true;
  // Queued, so the show event finishes before any read starts; Qt drops the call if the list is
  // destroyed first.
  QMetaObject::invokeMethod(this, [this] { startLoads(); }, Qt::QueuedConnection);
}

void InlineModelList::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  QList<PickerEntry> entries;
  std::optional<QString> failure;
  try {
    entries = sortPickerEntries(m_scope.catalogueEntries(), m_totalMb, m_installed, m_task, {}, m_measured);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Rows that would come back the same stay, with their install states.
  QStringList signature;
  // One "id=megabytes" text per row, with -1 for no measurement. A row going from "a=-1" to
  // "a=900" therefore forces a rebuild, while an install answer counts only if it changes the
  // order or the set of rows.
  for (const PickerEntry& item : entries)
    signature.append(item.entry.id + QLatin1Char('=') + QString::number(item.measuredRuntimeMb.value_or(-1)));
  // The row count lets the first build through: with no entries both signatures are empty, yet the
  // empty view still has to be made.
  if (!failure && m_rows->count() > 0 && signature == m_signature) return;
  m_signature = signature;
  // Must come before the rows are removed, or a batch still queued would put old rows into the new
  // list.
  m_feeder->cancel();
  while (QLayoutItem* item = m_rows->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deletion waits for the event loop, so the widget is hidden now, and a row still handling
      // an event is not destroyed under it.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  m_shown.clear();
  if (failure) {
    m_rows->addWidget(new ModelPickerErrorView(t.text(tx::localAiCatalogLoadFailed, *failure),
                                               QStringLiteral("inline-model-list-failed")));
    m_rows->addStretch(1);
    return;
  }
  if (entries.isEmpty()) {
    m_rows->addWidget(new ModelPickerErrorView(t.text(tx::localAiNoModelsForTask), QStringLiteral("inline-model-list-empty")));
    m_rows->addStretch(1);
    return;
  }
  auto* chip = new DeviceMemoryChip(false);
  chip->setObjectName(QStringLiteral("inline-model-list-memory"));
  m_rows->addWidget(chip);
  auto* title = new QLabel(t.text(tx::msgChooseModelTitle));
  title->setObjectName(QStringLiteral("inline-model-list-title"));
  title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 800;"));
  m_rows->addWidget(title);
  const QPointer<InlineModelList> self(this);
  for (const PickerEntry& item : entries) m_shown.append(item.entry.id);
  // The stretch has to be in place before the feeder starts, which inserts each row just before
  // the layout's last item.
  m_rows->addStretch(1);
  // The feeder is a child of this list and makes rows only while it lives, so self needs no check
  // here; the tap callback does check it.
  m_feeder->start(entries, [self](const PickerEntry& item) -> QWidget* {
    const ModelEntry entry = item.entry;
    return new ModelRow(
        entry, false,
        [self, entry] {
          if (self) fireAndForget(self->select(entry), QStringLiteral("localAi.inlineList.select"));
        },
        item.measuredRuntimeMb, self->m_scope);
  });
}

void InlineModelList::startLoads() {
  const QPointer<InlineModelList> self(this);
  QList<ModelEntry> catalogue;
  try {
    catalogue = m_scope.catalogueEntries();
  } catch (const std::exception&) {
    // The list shows the catalogue's failure; there is nothing to check.
    return;
  }
  auto done = [self] {
    if (!self) return;
    ++self->m_loadsDone;
    self->rebuild();
    emit self->figuresChanged();
  };
  // Every entry is checked at once; the answers are kept together.
  auto answers = std::make_shared<QHash<QString, bool>>();
  auto pending = std::make_shared<int>(static_cast<int>(catalogue.size()));
  // With no entries no install check would ever finish, so this figure is completed here;
  // otherwise the count could not reach three.
  if (catalogue.isEmpty()) {
    m_installed = QHash<QString, bool>();
    done();
  }
  // The lambda captures nothing and takes all it needs as parameters: those are copied into the
  // coroutine's frame, while captures would die with the temporary lambda at the first wait.
  for (const ModelEntry& entry : catalogue)
    fireAndForget([](ModelEntry entry, std::shared_ptr<QHash<QString, bool>> answers, std::shared_ptr<int> pending,
                     QPointer<InlineModelList> list, std::function<void()> finished) -> QCoro::Task<> {
      const ModelManager manager;
      const bool installed = co_await manager.isInstalled(entry);
      answers->insert(entry.id, installed);
      // The last answer publishes the whole set. For three entries the counter goes 2, 1, 0, and
      // the list is rebuilt once, not three times.
      if (--*pending > 0 || !list) co_return;
      list->m_installed = *answers;
      finished();
    }(entry, answers, pending, self, done), QStringLiteral("localAi.inlineList.installed"));

  QStringList ids;
  for (const ModelEntry& entry : catalogue) ids.append(entry.id);
  fireAndForget([](QStringList ids, QPointer<InlineModelList> list, std::function<void()> finished) -> QCoro::Task<> {
    const QMap<QString, qint64> measured = co_await RuntimeRamStore::readAll(ids);
    if (!list) co_return;
    QHash<QString, qint64> byId;
    for (auto it = measured.begin(); it != measured.end(); ++it) byId.insert(it.key(), it.value());
    list->m_measured = byId;
    finished();
  }(ids, self, done), QStringLiteral("localAi.inlineList.measured"));

  fireAndForget([](QPointer<InlineModelList> list, std::function<void()> finished) -> QCoro::Task<> {
    const DeviceRamMb ram = co_await probeDeviceRamMb();
    if (!list) co_return;
    list->m_totalMb = ram.total;
    finished();
  }(self, done), QStringLiteral("localAi.inlineList.deviceTotal"));
}

// What is needed after the wait lives in locals, since the list may be gone by then. The choice is
// stored in either case; only the callback depends on the list.
QCoro::Task<> InlineModelList::select(ModelEntry entry) {
  const QPointer<InlineModelList> self(this);
  const LocalAiPrefs prefs = m_scope.prefs();
  const QString slot = m_taskKey;
  co_await prefs.setActiveModelAndPromote(entry, slot);
  if (self && self->m_onSelected) self->m_onSelected(entry);
}

}  // namespace localai
