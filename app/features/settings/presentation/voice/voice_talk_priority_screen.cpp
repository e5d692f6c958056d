/*
 * Shows the providers that can answer as rows to drag, and stores their order only when the user
 * saves. The constructor makes the lasting parts once: the bar's save button, the column and the
 * list. Everything else is rebuilt by render from the loading, saving, dirty and access flags, so
 * a method changes those first and then calls it. Loading and saving are coroutines that may
 * outlast the page, so both check a guarded pointer after each wait before touching a member.
 */
#include "features/settings/presentation/voice/voice_talk_priority_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_reorderable_list.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_platform_api.h"
#include "features/settings/presentation/voice/voice_page.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"
#include "l10n/keys/support.h"
#include "l10n/keys/voice.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

struct TalkProviderLook {
  QString glyph;
  QString title;
  QString description;
  QString tag;
};

// The switch has no default case, so compilers that check enum switches can point out a provider
// added later. A value outside the four gets an empty look.
TalkProviderLook talkLook(VoiceTalkProvider provider, const AppLocalizations& t) {
  switch (provider) {
    case VoiceTalkProvider::managed:
      return {QStringLiteral("cloud_done"), t.text(tx::supportConsoleAiManaged), t.text(tx::voiceTalkManagedDescription),
              t.text(tx::settingsAiPriorityViaHalvix)};
    case VoiceTalkProvider::computer:
      return {QStringLiteral("computer"), t.text(tx::settingsAiYourComputer), t.text(tx::voiceTalkComputerDescription),
              t.text(tx::voiceTalkTagLocalHost)};
    case VoiceTalkProvider::hub:
      return {QStringLiteral("router"), t.text(tx::voiceTalkHubTitle), t.text(tx::voiceTalkHubDescription), t.text(tx::voiceTalkTagHub)};
    case VoiceTalkProvider::onDevice:
      return {QStringLiteral("smartphone"), t.text(tx::voiceTalkOnDeviceTitle), t.text(tx::voiceTalkOnDeviceDescription),
              t.text(tx::voiceTalkTagOnDevice)};
  }
  return {};
}

}  // namespace

VoiceTalkPriorityScreen::VoiceTalkPriorityScreen(Sources sources, QWidget* parent)
    : QWidget(parent), m_sources(std::move(sources)) {
  setObjectName(QStringLiteral("voice-talk-priority-screen"));
  // Both defaults must be in place before load starts below, since calling an empty std::function
  // throws.
  if (!m_sources.available) m_sources.available = [] { return AiPlatformApi::getAvailable(); };
  if (!m_sources.store) m_sources.store = [](QList<VoiceTalkProvider> order) { return VoiceTalkPriority::setOrder(order); };
  const HalvixColors c = hv(this);
  const QPointer<VoiceTalkPriorityScreen> self(this);
  m_barSave = new HalvixButton(AppLocalizations::of(this).text(tx::commonSave), [self] {
    if (self) self->startSave();
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
  m_barSave->setObjectName(QStringLiteral("voice-talk-bar-save"));
  m_barSave->setIcon(use_ai_parts::buttonIcon(QStringLiteral("check"), 16, c.onPrimary));
  m_barSave->hide();
  m_column = voice_page::build(this, AppLocalizations::of(this).text(tx::voiceTalkTitle), {m_barSave}).column;
  // The list belongs to the page and stays hidden until render first puts it into the column with
  // rows.
  m_list = new HalvixReorderableList(this);
  m_list->setObjectName(QStringLiteral("voice-talk-list"));
  m_list->hide();
  connect(m_list, &HalvixReorderableList::reorderRequested, this, [this](int from, int slot) { reorder(from, slot); });
  // Draws the spinner, as m_loading starts out true; load draws the page again when both reads are
  // done.
  render();
  fireAndForget(load(), QStringLiteral("voice_talk_priority.load"));
}

// Skipping affects only how the row looks: the provider keeps its place in the order and is stored
// with it.
bool VoiceTalkPriorityScreen::isSkipped(VoiceTalkProvider provider, bool hasManaged) {
  return provider == VoiceTalkProvider::managed && !hasManaged;
}

QCoro::Task<> VoiceTalkPriorityScreen::load() {
  const QPointer<VoiceTalkPriorityScreen> self(this);
  m_loading = true;
  // Held in a local until the availability is known too, so the order and the access flag change
  // together.
  const QList<VoiceTalkProvider> order = co_await VoiceTalkPriority::order();
  if (!self) co_return;
  const AiSelectionAvailability available = co_await m_sources.available();
  if (!self) co_return;
  // A failed read leaves the managed AI in play: it is skipped only when
  // the server says the account has none.
  m_hasManaged = available.hasManaged() || !available.loaded;
  m_order = order;
  // The order just read replaces any moves on the page, so nothing is left to save.
  m_dirty = false;
  m_loading = false;
  render();
}

// The slot counts positions before the row is taken out, so a move down must go back by one. In A,
// B, C, D, moving index 0 to slot 2 gives index 1 and B, A, C, D; moving index 3 to slot 1 needs
// no correction. An `oldIndex` outside the list changes nothing.
void VoiceTalkPriorityScreen::reorder(int oldIndex, int slot) {
  if (oldIndex < 0 || oldIndex >= m_order.size()) return;
  int newIndex = slot;
  if (oldIndex < newIndex) newIndex -= 1;
  const VoiceTalkProvider moved = m_order.takeAt(oldIndex);
  // The size is already one smaller here, so the upper limit means the end: index 0 dropped at
  // slot 4 of four rows goes to 3, the last place.
  m_order.insert(std::clamp(newIndex, 0, int(m_order.size())), moved);
  m_dirty = true;
  render();
}

// Both save buttons come here; a click handler cannot wait, so the coroutine is started and left
// to run.
void VoiceTalkPriorityScreen::startSave() { fireAndForget(save(), QStringLiteral("voice_talk_priority.save")); }

QCoro::Task<> VoiceTalkPriorityScreen::save() {
  const QPointer<VoiceTalkPriorityScreen> self(this);
  m_saving = true;
  // Drawn before the wait so that the buttons show the save in progress.
  render();
  const QList<VoiceTalkProvider> order = m_order;
  const bool ok = co_await m_sources.store(order);
  if (!self) co_return;
  m_saving = false;
  // After a failed store the page stays dirty, which keeps the save buttons there for another try.
  if (ok) m_dirty = false;
  render();
  const AppLocalizations& t = AppLocalizations::of(this);
  HalvixSnackbar::show(this, ok ? t.text(tx::voiceTalkSaved) : t.text(tx::voiceTalkSaveFailed), ok ? HalvixTone::success : HalvixTone::alert);
}

// Rebuilds the column from the current state. The list is the one widget kept, because its reorder
// connection is made only once, in the constructor; the intro, hint, rows and lower button are
// made anew.
void VoiceTalkPriorityScreen::render() {
  const HalvixColors c = hv(this);
  m_barSave->setVisible(m_dirty && !m_loading);
  m_barSave->setLoading(m_saving);
  voice_page::clear(m_column, {m_list});
  if (m_loading) {
    voice_page::showSpinner(m_column, QStringLiteral("voice-talk-loading"));
    // Leaves the list hidden and out of the column while there is no order to show.
    return;
  }
  m_column->addWidget(voice_page::surface(
      QStringLiteral("record_voice_over"),
      AppLocalizations::of(this).text(tx::voiceTalkIntro),
      c.primary, c.text, QStringLiteral("voice-talk-intro")));
  if (!m_hasManaged) {
    QWidget* hint = voice_page::surface(
        QStringLiteral("info"),
        AppLocalizations::of(this).text(tx::voiceTalkNoManagedHint),
        c.primary, c.text, QStringLiteral("voice-talk-no-managed"));
    if (auto* s = qobject_cast<HvSurface*>(hint)) s->setHighlighted(true);
    m_column->addWidget(hint);
  }
  QList<HalvixReorderableList::Row> rows;
  for (int i = 0; i < m_order.size(); ++i) {
    QWidget* row = providerRow(i);
    // The row is known to the list by its provider's name, and the handle that providerRow put
    // inside is looked up as the part to drag by.
    rows.append({voiceTalkProviderName(m_order[i]), row, row->findChild<HalvixDragHandle*>()});
  }
  // clear took the list out and hid it, so it has to be added and shown again each time.
  m_column->addWidget(m_list);
  m_list->show();
  m_list->setRows(rows);
  if (m_dirty) {
    const QPointer<VoiceTalkPriorityScreen> self(this);
    auto* saveButton = new HalvixButton(AppLocalizations::of(this).text(tx::settingsAiPrioritySaveButton), [self] {
      if (self) self->startSave();
    });
    saveButton->setObjectName(QStringLiteral("voice-talk-save"));
    saveButton->setIcon(use_ai_parts::buttonIcon(QStringLiteral("check"), 16, c.onPrimary));
    // This button is new at every redraw, so a running save has to be marked on it again.
    saveButton->setLoading(m_saving);
    m_column->addWidget(saveButton, 0, Qt::AlignRight);
  }
  // Takes up the spare height, so the cards stay together at the top.
  m_column->addStretch(1);
}

// Builds the card for one place in the order; `index` must be valid in m_order. The handle made
// here is the one render looks for.
QWidget* VoiceTalkPriorityScreen::providerRow(int index) {
  const HalvixColors c = hv(this);
  const VoiceTalkProvider provider = m_order[index];
  const AppLocalizations& t = AppLocalizations::of(this);
  const TalkProviderLook look = talkLook(provider, t);
  const bool skipped = isSkipped(provider, m_hasManaged);
  const QString& glyph = look.glyph;
  const QString& title = look.title;

  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  auto* handle = new HalvixDragHandle;
  handle->setRowLabel(title);
  line->addWidget(handle);
  line->addWidget(use_ai_parts::icon(glyph, 22, c.primary), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  QLabel* name = use_ai_parts::text(title, 14.5, 700, c.text, QStringLiteral("voice-talk-title"));
  name->setWordWrap(false);
  head->addWidget(name, 1);
  // Only a provider that can really answer gets this mark: a managed AI in first place without
  // access shows the skipped mark instead.
  if (index == 0 && !skipped)
    head->addWidget(use_ai_parts::pill(t.text(tx::voiceTalkAnswersFirst), 11, 700, c.primary,
                                       voice_page::tint(c.primary, 0.14), QStringLiteral("voice-talk-first")));
  texts->addLayout(head);
  texts->addWidget(voice_page::label(look.description, 12.5, 400, c.textMuted,
                                     QStringLiteral("voice-talk-description")));
  auto* tags = new QHBoxLayout;
  tags->setSpacing(6);
  auto* tagBox = new QWidget;
  auto* tagLine = new QHBoxLayout(tagBox);
  tagLine->setContentsMargins(6, 2, 8, 2);
  tagLine->setSpacing(4);
  tagLine->addWidget(use_ai_parts::icon(glyph, 13, c.primary));
  tagLine->addWidget(use_ai_parts::text(look.tag, 11, 600, c.primary, QStringLiteral("voice-talk-tag")));
  QWidget* tag = use_ai_parts::tinted(tagBox, c.primary, 0.12, 0.0, QStringLiteral("voice-talk-tag-box"));
  tags->addWidget(tag);
  if (skipped)
    tags->addWidget(use_ai_parts::pill(t.text(tx::voiceTalkNoAccessSkipped), 11, 700, c.textMuted,
                                       voice_page::tint(c.textMuted, 0.14), QStringLiteral("voice-talk-skipped")));
  tags->addStretch(1);
  texts->addLayout(tags);
  line->addLayout(texts, 1);

  QWidget* card = voice_page::card(inner, QStringLiteral("voice_talk_") + voiceTalkProviderName(provider));
  // The effect only fades the card and does not disable it, so a skipped row can still be dragged.
  if (skipped) {
    auto* fade = new QGraphicsOpacityEffect(card);
    fade->setOpacity(0.55);
    card->setGraphicsEffect(fade);
  }
  return card;
}
