/*
 * Shows the speech recognition engines as a list the user can reorder, and saves each new order as
 * the priority. The constructor draws the page once and starts a load, which fetches the order,
 * locale and engine descriptors and draws again. Every change ends in a full redraw from the
 * member state, so the rows always mirror the visible part of the stored order. A drag goes
 * through the list's signal to the move step, while a tap on a row opens that engine's detail page
 * and reloads when it closes.
 */
#include "features/settings/presentation/voice/voice_engine_priority_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_settings.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "features/settings/presentation/voice/voice_page.h"
#include "features/settings/presentation/widgets/on_device_models_status.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "features/voice_ai/speech/speech_language.h"
#include "features/voice_ai/speech/voice_stt_service.h"
#include "l10n/keys/settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A row of the engine list: a press anywhere but the handle opens the engine.
class SttEngineRowFrame final : public QWidget {
public:
  explicit SttEngineRowFrame(std::function<void()> onTap) : m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  // Only a left release that ends inside the row counts, so pressing and then sliding off the row
  // cancels the tap.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

}  // namespace

// The list is made once as a child of the screen and hidden, because later redraws reuse it
// instead of building a new one. Descriptors are filled before the first draw, and the load starts
// last, when the column and list it draws into exist.
VoiceEnginePriorityScreen::VoiceEnginePriorityScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("voice-engine-priority-screen"));
  for (const SttEngineDescriptor& d : describeAllEngines()) m_descriptors.insert(int(d.kind), d);
  m_column = voice_page::build(this, AppLocalizations::of(this).text(tx::settingsVoicePriorityTitle)).column;
  m_list = new HalvixReorderableList(this);
  m_list->setObjectName(QStringLiteral("voice-engine-list"));
  m_list->hide();
  // The signal gives the slot the row was dropped in, while the move step needs the row's index
  // after it has been taken out, so the slot is converted first.
  connect(m_list, &HalvixReorderableList::reorderRequested, this, [this](int from, int slot) {
    moveEngine(from, HalvixReorderableList::finalIndex(from, slot));
  });
  render();
  fireAndForget(load(), QStringLiteral("voice_engine_priority.load"));
}

QCoro::Task<> VoiceEnginePriorityScreen::load() {
  const QPointer<VoiceEnginePriorityScreen> self(this);
  // A service reads the preferences once: every load asks a new one.
  auto service = std::make_shared<VoiceSttService>();
  const std::vector<SttEngineKind> order = co_await service->priority();
  // The screen may have been destroyed during the wait, so no member is touched before this check.
  if (!self) co_return;
  const QString localeId = service->effectiveLocaleId();
  m_order = order;
  m_localeId = localeId;
  // Descriptors are read again on every load, so a change in an engine's availability shows after
  // returning from its detail page.
  m_descriptors.clear();
  for (const SttEngineDescriptor& d : describeAllEngines()) m_descriptors.insert(int(d.kind), d);
  m_loading = false;
  render();
}

// An engine without a descriptor counts as shown; its row then falls back to the kind's name and
// the unavailable text.
bool VoiceEnginePriorityScreen::isShown(SttEngineKind kind) const {
  const auto it = m_descriptors.constFind(int(kind));
  return it == m_descriptors.constEnd() || it->listed;
}

std::vector<SttEngineKind> VoiceEnginePriorityScreen::visibleOrder() const {
  std::vector<SttEngineKind> out;
  for (SttEngineKind kind : m_order)
    if (isShown(kind)) out.push_back(kind);
  return out;
}

// Both indexes count visible rows, not places in the stored order. An old index out of range is
// ignored, while a new one is clamped.
void VoiceEnginePriorityScreen::moveEngine(int oldIndex, int newIndex) {
  std::vector<SttEngineKind> list = visibleOrder();
  if (oldIndex < 0 || oldIndex >= int(list.size())) return;
  const SttEngineKind moved = list[oldIndex];
  list.erase(list.begin() + oldIndex);
  // The size is taken after the erase, so the largest allowed index appends. With A, B, C and a
  // move from 0 to 2, the erase leaves B, C, the clamp keeps 2, and the result is B, C, A.
  list.insert(list.begin() + std::clamp(newIndex, 0, int(list.size())), moved);
  // Hidden engines leave the stored order here.
  m_order = list;
  render();
  VoiceSttService service;
  service.setPriority(list);
}

void VoiceEnginePriorityScreen::openDetail(SttEngineKind kind) {
  const QPointer<VoiceEnginePriorityScreen> self(this);
  // The lambda captures nothing and takes the pointer and name as parameters, which are copied
  // into the coroutine's frame. Captures would die with the temporary lambda while the coroutine
  // is still suspended.
  fireAndForget(
      [](QPointer<VoiceEnginePriorityScreen> screen, QString kindName) -> QCoro::Task<> {
        const QString name = QStringLiteral("SttEngineDetailScreen");
        const QVariant input(kindName);
        co_await use_ai_parts::openAndWait(screen, name, input);
        // The screen can be gone by the time the detail page closes, so the pointer is tested
        // again before the reload.
        if (screen) co_await screen->load();
      }(self, sttEngineKindName(kind)),
      QStringLiteral("voice_engine_priority.open_detail"));
}

void VoiceEnginePriorityScreen::render() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // The list is passed as the widget to keep, since the member pointer is used again below and on
  // later redraws.
  voice_page::clear(m_column, {m_list});
  if (m_loading) {
    voice_page::showSpinner(m_column, QStringLiteral("voice-engine-loading"));
    return;
  }
  m_column->addWidget(voice_page::surface(QStringLiteral("info"), t.text(tx::settingsVoicePriorityIntro), c.primary, c.text,
                                          QStringLiteral("voice-engine-intro")));
  // With no locale known, the listening card is left out rather than shown with a blank language.
  if (!m_localeId.isEmpty())
    m_column->addWidget(voice_page::surface(QStringLiteral("language"),
                                            t.text(tx::settingsVoicePriorityListening, sttLanguageDisplayName(m_localeId), m_localeId),
                                            c.primary, c.text, QStringLiteral("voice-engine-listening")));
  const QPointer<VoiceEnginePriorityScreen> self(this);
  auto* download = new HalvixButton(t.text(tx::settingsVoiceDownloadSpeechModels), [self] {
    if (!self) return;
    const QString slot = QStringLiteral("stt");
    const QList<ModelTask> extra;
    const OnDeviceModelPicker picker;
    fireAndForget(openOnDeviceModels(self, ModelTask::stt, slot, extra, picker),
                  QStringLiteral("voice_engine_priority.download"));
  }, HalvixButtonVariant::secondary);
  download->setObjectName(QStringLiteral("voice-engine-download"));
  download->setIcon(use_ai_parts::buttonIcon(QStringLiteral("download"), 16, c.text));
  m_column->addWidget(download, 0, Qt::AlignLeft);

  m_column->addWidget(use_ai_parts::text(t.text(tx::settingsVoicePrioritySectionTitle), 13, 700, c.textMuted,
                                         QStringLiteral("voice-engine-section")));
  const std::vector<SttEngineKind> shown = visibleOrder();
  QList<HalvixReorderableList::Row> rows;
  // Rows are built in visible order, so a row's index is the same index that the move step
  // receives from a drag.
  for (int i = 0; i < int(shown.size()); ++i) {
    QWidget* row = engineRow(i, shown[i]);
    // The handle is looked up inside the finished row, so each row must contain exactly one for
    // the right widget to start the drag.
    rows.append({QStringLiteral("stt_") + sttEngineKindName(shown[i]), row, row->findChild<HalvixDragHandle*>()});
  }
  m_column->addWidget(m_list);
  m_list->show();
  m_list->setRows(rows);
  m_column->addStretch(1);
}

QWidget* VoiceEnginePriorityScreen::engineRow(int index, SttEngineKind kind) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const auto it = m_descriptors.constFind(int(kind));
  const bool hasDescriptor = it != m_descriptors.constEnd();
  const QString title = hasDescriptor ? it->title : sttEngineKindName(kind);
  const bool available = hasDescriptor && it->available;
  // An available engine shows its description; any other shows its own reason if it has one, else
  // the general text.
  QString subtitle = available ? (hasDescriptor ? it->description : QString())
                               : (hasDescriptor && it->unavailableReason ? *it->unavailableReason
                                                                         : t.text(tx::settingsSttNotAvailableOnDevice));
  // Languages go on a line above the subtitle, even for an unavailable engine, so the reason then
  // starts on the second line and shares the three-line limit set below.
  if (hasDescriptor && it->languages && !it->languages->isEmpty()) subtitle = *it->languages + u'\n' + subtitle;

  const QPointer<VoiceEnginePriorityScreen> self(this);
  auto* frame = new SttEngineRowFrame([self, kind] {
    if (self) self->openDetail(kind);
  });
  auto* line = new QHBoxLayout(frame);
  line->setContentsMargins(12, 10, 8, 10);
  line->setSpacing(10);
  // The index starts at 0 and the shown place at 1, so the first row reads 1, written in the
  // locale's number format.
  const QString place = MessageFormat::formatInteger(AppLocalizations::of(this).localeName(), index + 1);
  QLabel* position = use_ai_parts::pill(place, 12, 700, c.primary, voice_page::tint(c.primary, 0.14),
                                        QStringLiteral("voice-engine-position"));
  line->addWidget(position, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(use_ai_parts::text(title, 14, 600, c.text, QStringLiteral("voice-engine-title")));
  QLabel* sub = voice_page::label(subtitle, 12, 400, available ? c.textMuted : c.alert,
                                  QStringLiteral("voice-engine-subtitle"));
  voice_page::clampLines(sub, 3);
  texts->addWidget(sub);
  line->addLayout(texts, 1);
  line->addWidget(use_ai_parts::icon(QStringLiteral("chevron_right"), 18, c.textMuted));
  auto* handle = new HalvixDragHandle;
  handle->setRowLabel(title);
  line->addWidget(handle);
  return voice_page::card(frame, QStringLiteral("stt_") + sttEngineKindName(kind));
}
