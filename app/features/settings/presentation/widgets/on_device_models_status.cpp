/*
 * Lists the catalogue's on-device models by how well each can run on this computer, with buttons
 * to use, hear or test the installed ones. The constructor reads the catalogue once; installed
 * files, memory figures and the default key come from separate loads, which each store their
 * result and call rebuild(). rebuild() derives health and order from those fields and redraws only
 * when the outcome differs, so the loads may finish in any order. openOnDeviceModels() stands
 * apart from the widget: it switches the gate on, runs a picker and saves the choice for a slot.
 */
#include "features/settings/presentation/widgets/on_device_models_status.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/local_ai/on_device_ai_gate.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/services/tts_voice_standard.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/voice_assist/tts/engines/sherpa_tts.h"
#include "core/voice_assist/tts/piper/piper_tts.h"
#include "features/ai_host/services/device_resource_probe.h"
#include "features/ai_host/services/edge_inventory_probe.h"
#include "features/ai_host/services/model_inventory_service.h"
#include "features/local_ai/data/local_ai_prefs.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "features/local_ai/services/memory_source.h"
#include "features/local_ai/services/model_manager.h"
#include "features/settings/presentation/engine/test_model_dialog.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "features/settings/presentation/widgets/use_ai_provider_boxes.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

::ModelEntry statusFileEntry(const localai::ModelEntry& m) {
  ::ModelEntry e;
  // Only these three fields are carried over; the copy serves just to ask EdgeInventoryProbe for
  // the model's file name.
  e.id = m.id;
  e.name = m.name;
  e.url = m.url;
  return e;
}

// The switch has no default, so a compiler that checks enum switches can point out a health value
// added later. The two states that cannot run share the return after it.
QColor healthColor(OnDeviceHealth h, const HalvixColors& c) {
  switch (h) {
    case OnDeviceHealth::ready:
      return c.success;
    case OnDeviceHealth::available:
    case OnDeviceHealth::lowMemory:
      return c.warning;
    case OnDeviceHealth::notHere:
    case OnDeviceHealth::wontRun:
      break;
  }
  return c.alert;
}

QString healthText(OnDeviceHealth h, const AppLocalizations& t) {
  switch (h) {
    case OnDeviceHealth::ready:
      return t.text(tx::settingsOnDeviceModelsHealthReady);
    case OnDeviceHealth::available:
      return t.text(tx::settingsOnDeviceModelsHealthAvailable);
    case OnDeviceHealth::lowMemory:
      return t.text(tx::settingsOnDeviceModelsHealthLowMemory);
    case OnDeviceHealth::notHere:
      return t.text(tx::settingsOnDeviceModelsHealthNotHere);
    case OnDeviceHealth::wontRun:
      break;
  }
  return t.text(tx::settingsOnDeviceModelsHealthWontRun);
}

}  // namespace

// Without a filter every model is kept, while an empty filter list keeps none. Sources the caller
// supplied stay as they are; only the missing ones get the real probes.
OnDeviceModelsStatus::OnDeviceModelsStatus(std::optional<QList<ModelTask>> filter, Sources sources, QWidget* parent)
    : QFrame(parent), m_filter(std::move(filter)), m_sources(std::move(sources)) {
  setObjectName(QStringLiteral("on-device-models-status"));
  m_scope = new localai::LocalAiScope(this);
  if (!m_sources.catalogue) {
    // The scope is a child of this widget, while the closure is a copyable function that could
    // outlast it, so it holds a guarded pointer and answers with an empty list once the scope is
    // gone.
    const QPointer<localai::LocalAiScope> scope(m_scope);
    m_sources.catalogue = [scope]() -> QList<localai::ModelEntry> {
      return scope ? scope->catalogueEntries() : QList<localai::ModelEntry>();
    };
  }
  if (!m_sources.installedFilenames) m_sources.installedFilenames = [] { return EdgeInventoryProbe::installedFilenames(); };
  if (!m_sources.ram)
    m_sources.ram = [] {
      // Read on each call, so every loadRam() sees the memory as it is at that moment.
      const localai::DeviceRamMb ram = localai::toMb(localai::MeminfoMemorySource().readNow());
      return std::make_pair(ram.total, ram.free);
    };
  if (!m_sources.speak)
    m_sources.speak = [](QString voiceId, QString text) { return SherpaTts::instance().speak(voiceId, text); };
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 10);
  try {
    const QList<localai::ModelEntry> all = m_sources.catalogue();
    for (const localai::ModelEntry& m : all) {
      // One matching task is enough: a filter of tts and chat keeps a model that supports chat
      // alone.
      bool keep = !m_filter;
      if (m_filter)
        for (ModelTask task : *m_filter) keep = keep || m.supports(task);
      if (keep) m_models << m;
    }
    m_hasCatalogue = true;
  } catch (const std::exception&) {
    // A catalogue that cannot be read shows no card at all.
    AppErrors::reportCaught(QStringLiteral("on_device_models.catalogue"));
  }
  // Leaving here makes no card and starts no probe. The fixed zero size keeps the empty widget
  // from taking room on its page.
  if (!m_hasCatalogue || m_models.isEmpty()) {
    setFixedSize(0, 0);
    return;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  m_card = new UseAiProviderCard(QStringLiteral("memory"), t.text(tx::settingsOnDeviceModelsTitle),
                                 t.text(tx::settingsOnDeviceModelsSubtitle), QStringLiteral("on-device-models-card"));
  m_layout->addWidget(m_card);
  // While the card's body is pending, rebuild() draws nothing, and the loads only fill the fields.
  // The maker then draws the rows from whatever has arrived by the time the card is opened.
  m_card->setBodyMaker([this] { rebuild(); });
  // Read before the first rebuild, so the model in use is marked from the start. Installed files
  // are still unknown until their probe answers, and until then models count as not installed.
  m_defaultKey = ModelInventoryService().savedDefaultKey();
  fireAndForget(loadInstalled(m_models), QStringLiteral("on_device_models.installed"));
  rebuild();
  const QPointer<OnDeviceModelsStatus> self(this);
  // The memory probe waits for the first frame.
  QTimer::singleShot(0, this, [self] {
    if (self) self->loadRam();
  });
}

OnDeviceModelsStatus::~OnDeviceModelsStatus() = default;

// The order of the tests matters: too little total memory rules a model out even when it is
// installed. With a need of 3000 MB, a total of 8000 and 2000 free, an installed model is
// lowMemory and one not installed is available; with a total of 2000 both are wontRun. An unknown
// figure, or a need below 1, never counts against a model.
OnDeviceHealth OnDeviceModelsStatus::health(qint64 needMb, bool installed, std::optional<qint64> totalMb,
                                            std::optional<qint64> freeMb) {
  if (totalMb && needMb > 0 && *totalMb < needMb) return OnDeviceHealth::wontRun;
  if (!installed) return OnDeviceHealth::available;
  if (!freeMb || needMb < 1 || *freeMb >= needMb) return OnDeviceHealth::ready;
  return OnDeviceHealth::lowMemory;
}

// The sample's language follows the prefix of the voice id; every id without the Persian prefix
// gets the English sentence.
QString OnDeviceModelsStatus::speakSample(const QString& voiceId) {
  if (voiceId.startsWith(QStringLiteral("sherpa-fa-"))) return QStringLiteral("سلام، من دستیار صوتی هالویکس هستم.");
  return QStringLiteral("Hi, I'm your Halvix assistant. This is how I sound.");
}

OnDeviceHealth OnDeviceModelsStatus::healthOf(const localai::ModelEntry& model) const {
  // An on-device language model has no engine here, whatever its size.
  if (!localai::ModelManager::runsOnThisComputer(model)) return OnDeviceHealth::notHere;
  // A model missing from m_installed counts as not installed, which covers the time before the
  // file probe has answered.
  return health(model.estimatedRuntimeMb(), m_installed.value(model.id, false), m_totalMb, m_freeMb);
}

QList<localai::ModelEntry> OnDeviceModelsStatus::sortedModels() const {
  QList<localai::ModelEntry> sorted = m_models;
  // The stable sort keeps catalogue order among models of equal health, so rows do not change
  // places without cause. Health is worked out anew in each comparison, from fields that stay
  // unchanged during the sort.
  std::stable_sort(sorted.begin(), sorted.end(), [this](const localai::ModelEntry& a, const localai::ModelEntry& b) {
    return rank(healthOf(a)) < rank(healthOf(b));
  });
  return sorted;
}

// If the file probe has already begun, the first step returns at once without waiting for its
// answer. Memory and the default key are read again on every call.
QCoro::Task<> OnDeviceModelsStatus::loadAll() {
  co_await loadInstalled(m_models);
  loadRam();
  loadDefault();
}

QCoro::Task<> OnDeviceModelsStatus::loadInstalled(QList<localai::ModelEntry> models) {
  // The flag is set before the first suspension, so a second call made while the probe is waiting
  // does not start another. It stays set after a failure too.
  if (m_installedLoaded) co_return;
  m_installedLoaded = true;
  ++m_probes;
  const QPointer<OnDeviceModelsStatus> self(this);
  QSet<QString> names;
  try {
    names = co_await m_sources.installedFilenames();
  } catch (const std::exception&) {
    // Every model then counts as not installed.
    AppErrors::reportCaught(QStringLiteral("on_device_models.files"));
  }
  // The widget can be destroyed while the probe runs, so no member is touched after the wait until
  // this check has passed.
  if (!self) co_return;
  // Matching goes by file name, not by model id. Each model gets an entry, false when its file was
  // not found.
  for (const localai::ModelEntry& m : models)
    m_installed.insert(m.id, names.contains(EdgeInventoryProbe::filenameFor(statusFileEntry(m))));
  rebuild();
}

void OnDeviceModelsStatus::loadRam() {
  // New figures redraw the rows only if they move some model to another health; a small change in
  // free memory leaves the rows alone.
  const auto [total, avail] = m_sources.ram();
  m_totalMb = total;
  m_freeMb = avail;
  rebuild();
}

void OnDeviceModelsStatus::loadDefault() {
  m_defaultKey = ModelInventoryService().savedDefaultKey();
  rebuild();
}

QCoro::Task<> OnDeviceModelsStatus::useModel(localai::ModelEntry model) {
  // The key is "edge::" and the model id, so "m1" is saved as "edge::m1". row() compares against
  // the same form, so both places must change together.
  const QString key = QStringLiteral("edge::") + model.id;
  ModelInventoryService().setDefault(key);
  // Set before rebuild(), which then sees a different default and replaces the button of the
  // chosen model with the in-use mark.
  m_defaultKey = key;
  rebuild();
  HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::settingsOnDeviceModelsNowDefault, model.name));
  co_return;
}

QCoro::Task<bool> OnDeviceModelsStatus::speak(localai::ModelEntry model) {
  if (model.id.startsWith(QStringLiteral("onnxtts-"))) {
    // The ONNX engine reports no voice as installed on this platform.
    const bool installed = co_await OnnxTts::instance().isInstalled(model.id);
    co_return installed;
  }
  const QString sample = speakSample(model.id);
  const bool spoke = co_await m_sources.speak(model.id, sample);
  co_return spoke;
}

// No rebuild follows, because the rows show no mark for the chosen voice.
void OnDeviceModelsStatus::useVoice(const localai::ModelEntry& model) {
  TtsVoiceStandard::setNeuralVoice(model.id);
  HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::settingsOnDeviceModelsVoiceSet, model.name));
}

// Builds one row from the fields as they are now and never updates it afterwards; a later change
// replaces the whole row through rebuild().
QWidget* OnDeviceModelsStatus::row(const localai::ModelEntry& model) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const OnDeviceHealth h = healthOf(model);
  const qint64 need = model.estimatedRuntimeMb();
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("on-device-model:") + model.id);
  auto* line = new QHBoxLayout(w);
  line->setContentsMargins(0, 2, 0, 2);
  line->setSpacing(10);
  QLabel* dot = use_ai_parts::icon(QStringLiteral("circle"), 12, healthColor(h, c));
  // The health's rank is put in the object name, so the state can be read from the widget tree
  // without comparing colours.
  dot->setObjectName(QStringLiteral("on-device-model-health:") + QString::number(rank(h)));
  line->addWidget(dot, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  QLabel* name = use_ai_parts::text(model.name, 13, 500, c.text, QStringLiteral("on-device-model-name"));
  name->setWordWrap(false);
  texts->addWidget(name);
  const QString ht = healthText(h, t);
  // A model without a positive memory estimate shows its health alone, rather than a size of zero.
  QLabel* healthLine = use_ai_parts::text(need > 0 ? t.text(tx::settingsOnDeviceModelsSubtitleWithSize, ht, int(need)) : ht, 11.5,
                                          400, c.textMuted, QStringLiteral("on-device-model-health"));
  healthLine->setWordWrap(false);
  texts->addWidget(healthLine);
  line->addLayout(texts, 1);
  // A file on disk that nothing here can run is offered neither for use nor for a test.
  if (m_installed.value(model.id, false) && h != OnDeviceHealth::notHere) {
    const QPointer<OnDeviceModelsStatus> self(this);
    // The helper borrows this call's locals by reference, which holds because it is used only
    // before row() returns. What lives on is the tap, and that keeps its own copy of the model and
    // a guarded pointer to the widget.
    const auto button = [&](const QString& label, const QString& glyph, const QString& key, std::function<void()> tap) {
      auto* b = new HalvixButton(label, std::move(tap), HalvixButtonVariant::ghost, HalvixButtonSize::sm);
      b->setIcon(use_ai_parts::buttonIcon(glyph, 16, c.primary));
      b->setObjectName(key + model.id);
      line->addWidget(b);
    };
    // Voices are tested before chat, so a model that supports both and has a voice prefix gets the
    // voice buttons only.
    if (model.supports(ModelTask::tts) && model.id.startsWith(QStringLiteral("sherpa-"))) {
      button(t.text(tx::settingsModelSpeak), QStringLiteral("volume_up"), QStringLiteral("on-device-speak:"), [self, model] {
        if (self)
          fireAndForget([](QPointer<OnDeviceModelsStatus> s, localai::ModelEntry m) -> QCoro::Task<> {
            if (s) (void)co_await s->speak(m);
          }(self, model), QStringLiteral("on_device_models.speak"));
      });
      button(t.text(tx::settingsModelUse), QStringLiteral("record_voice_over"), QStringLiteral("on-device-use-voice:"), [self, model] {
        if (self) self->useVoice(model);
      });
    } else if (model.supports(ModelTask::tts) && model.id.startsWith(QStringLiteral("onnxtts-"))) {
      button(t.text(tx::settingsModelSpeak), QStringLiteral("volume_up"), QStringLiteral("on-device-speak:"), [self, model] {
        if (self)
          fireAndForget([](QPointer<OnDeviceModelsStatus> s, localai::ModelEntry m) -> QCoro::Task<> {
            if (s) (void)co_await s->speak(m);
          }(self, model), QStringLiteral("on_device_models.speak"));
      });
    } else if (model.supports(ModelTask::chat)) {
      // With no default saved, the empty optional equals no key, so every installed chat model
      // that can run here offers the use button.
      if (m_defaultKey == QStringLiteral("edge::") + model.id) {
        line->addWidget(use_ai_parts::icon(QStringLiteral("check_circle"), 15, c.success));
        line->addWidget(use_ai_parts::text(t.text(tx::settingsModelInUse), 12, 600, c.success, QStringLiteral("on-device-in-use:") + model.id));
      } else {
        button(t.text(tx::settingsModelUse), QStringLiteral("star"), QStringLiteral("on-device-use:"), [self, model] {
          if (self) fireAndForget(self->useModel(model), QStringLiteral("on_device_models.use"));
        });
      }
      button(t.text(tx::settingsModelTest), QStringLiteral("play_arrow"), QStringLiteral("on-device-test:"), [self, model] {
        if (self)
          fireAndForget(TestModelDialog::show(self, QStringLiteral("edge"), QStringLiteral("Edge AI"), model.id, QString(), true),
                        QStringLiteral("on_device_models.test"));
      });
    }
  }
  return w;
}

void OnDeviceModelsStatus::rebuild() {
  // The rows are made when the card is first opened where it shows.
  if (!m_card || m_card->bodyPending()) return;
  // The rows are drawn again only when what they show changed.
  QString shown = m_defaultKey.value_or(QString());
  // Sorted once and used both for the comparison and for the rows, so what is compared is exactly
  // what gets drawn.
  const QList<localai::ModelEntry> sorted = sortedModels();
  // Default key, order, health and installed state go into one string. With default "edge::a", a
  // at rank 0 and installed, b at rank 1 and not, it reads "edge::a|a:0+|b:1-". Anything new that
  // a row shows and that can change must be added here, or the row will go stale.
  for (const localai::ModelEntry& m : sorted)
    shown += u'|' + m.id + u':' + QString::number(rank(healthOf(m))) + (m_installed.value(m.id) ? u'+' : u'-');
  if (shown == m_shown) return;
  m_shown = shown;
  QVBoxLayout* body = m_card->body();
  // Rows are deleted later, not at once, because useModel() comes here from a click on a button
  // inside one of them.
  while (QLayoutItem* item = body->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (const localai::ModelEntry& m : sorted) body->addWidget(row(m));
  body->addSpacing(8);
}

QCoro::Task<> openOnDeviceModels(QWidget* context, ModelTask task, QString slot, QList<ModelTask> extraTasks,
                                 OnDeviceModelPicker picker) {
  // The page may close during any of the waits below, so it is held by a guarded pointer.
  const QPointer<QWidget> page(context);
  (void)co_await OnDeviceAiGate::ensureLoaded();
  // The gate is switched on before the picker opens and stays on if the user leaves without
  // choosing.
  if (!OnDeviceAiGate::isOn()) co_await OnDeviceAiGate::setEnabled(true);
  const localai::LocalAiPrefs prefs;
  const std::optional<QString> current = co_await prefs.getActiveModel(slot);
  if (!page) co_return;
  if (!picker)
    picker = [](QWidget* from, std::optional<QString> now, ModelTask t, QString s,
                QList<ModelTask> extra) -> QCoro::Task<std::optional<QString>> {
      // A widget outside any navigator cannot show the picker; that counts as nothing chosen.
      QPointer<Navigator> nav(Navigator::of(from));
      if (!nav) co_return std::nullopt;
      QStringList extraKeys;
      for (ModelTask e : extra) extraKeys << ModelTaskKey::of(e);
      RouteTarget target;
      target.screen = QStringLiteral("OnDeviceModelPicker");
      target.settings.name = QStringLiteral("OnDeviceModelPicker");
      target.input = QVariantMap{{QStringLiteral("task"), ModelTaskKey::of(t)},
                                 {QStringLiteral("slot"), s},
                                 {QStringLiteral("current"), now.value_or(QString())},
                                 {QStringLiteral("extraTasks"), extraKeys}};
      std::unique_ptr<Route> route = AppRoutes::build(target);
      const QVariant answer = co_await nav->pushRoute(std::move(route));
      // Going back without a choice gives no string, or an empty one, and both count as no answer.
      if (answer.typeId() != QMetaType::QString || answer.toString().isEmpty()) co_return std::nullopt;
      co_return answer.toString();
    };
  const std::optional<QString> chosen = co_await picker(page, current, task, slot, extraTasks);
  // No choice leaves the slot's saved model as it was.
  if (!chosen) co_return;
  const QString picked = *chosen;
  // Saving needs only the slot and the id, so the choice is kept even if the page has closed in
  // the meantime.
  co_await prefs.setActiveModel(slot, picked);
}
