/*
 * Builds a settings page of provider cards over one controller that holds the choices. The page
 * shows a spinner until the controller has finished loading, then builds the cards, and from there
 * on a `changed` signal refreshes them in place. A card's fields write into the controller and
 * then emit `changed` themselves, so the other cards and the save buttons follow. Saving goes from
 * a card's button through a callback to the page, which awaits the controller and reports the
 * outcome in a snackbar. A later full rebuild comes from the queued rebuild and reads the state
 * back from the controller.
 */
#include "features/settings/presentation/screens/ai_platform_connection_screen.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "core/widgets/pages/queued_rebuild.h"
#include "features/settings/presentation/screens/ai_platform_connection_controller.h"
#include "features/settings/presentation/widgets/settings_sub_page.h"
#include "l10n/keys/settings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace {

// One provider's card: it redraws its state in place, so a field being
// typed in keeps its focus and text.
class AiConnProviderCard final : public HvSurface {
public:
  AiConnProviderCard(AiPlatformConnectionController* controller, QString id, std::function<void()> onSave)
      : m_controller(controller), m_id(std::move(id)) {
    // The provider id is part of each control's object name, because the page holds several cards
    // with the same controls.
    setObjectName(QStringLiteral("ai-conn-card:") + m_id);
    const AppLocalizations& t = AppLocalizations::of(this);
    const HalvixColors c = hv(this);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(settings_sub_page::label(controller->displayName(m_id), 16, 600, c.text, QStringLiteral("ai-conn-name")), 1);
    m_chip = new HalvixChip(t.text(tx::settingsAiConnActiveChip), HalvixTone::success);
    m_chip->setObjectName(QStringLiteral("ai-conn-active:") + m_id);
    m_chip->setIcon(HalvixGlyphs::icon(HalvixGlyph::check));
    head->addWidget(m_chip, 0, Qt::AlignVCenter);
    column->addLayout(head);

    // The callbacks below hold a guarded pointer: a rebuild deletes the cards, and a callback that
    // arrives after that finds null and does nothing.
    QPointer<AiConnProviderCard> self(this);
    m_mode = new HalvixSegmented(
        modeKey(), {{QStringLiteral("managed"), t.text(tx::settingsAiConnManagedSegment)}, {QStringLiteral("byo"), t.text(tx::settingsAiConnByoSegment)}},
        [self](const QString& key) {
          if (!self) return;
          // A key other than `byo` counts as managed, which is also what the controller reports
          // for a provider with no stored mode.
          self->m_controller->setMode(self->m_id, key == u"byo" ? ConnectionMode::byo : ConnectionMode::managed);
          // The page's refresh then shows or hides the account field for the new mode and works
          // out again whether saving is allowed.
          Q_EMIT self->m_controller->changed();
        });
    m_mode->setObjectName(QStringLiteral("ai-conn-mode:") + m_id);
    column->addWidget(m_mode);

    HalvixTextFieldOptions field;
    field.label = t.text(tx::settingsAiConnAccountLabel);
    field.hint = t.text(tx::settingsAiConnAccountHint);
    field.prefixIcon = NavGlyphs::icon(QStringLiteral("shield"), 18, c.textMuted);
    field.autocorrect = false;
    field.enableSuggestions = false;
    m_account = new HalvixTextField(field);
    m_account->setObjectName(QStringLiteral("ai-conn-account:") + m_id);
    m_account->setOnChanged([self](const QString& text) {
      if (!self) return;
      // Trimmed first, so a field holding only spaces counts as empty and the stored reference is
      // forgotten; with own-key access chosen, the save button is then disabled.
      self->m_controller->setAccount(self->m_id, text.trimmed());
      Q_EMIT self->m_controller->changed();
    });
    column->addWidget(m_account);
    m_needAccount = settings_sub_page::label(t.text(tx::settingsAiConnNeedAccountHint), 12.5, 400, c.textMuted,
                              QStringLiteral("ai-conn-need-account:") + m_id);
    column->addWidget(m_needAccount);

    QStringList shown;
    const QStringList models = controller->modelsFor(m_id);
    for (const QString& m : models) shown << AiPlatformConnectionController::display(m);
    std::optional<int> at;
    // indexOf() gives -1 for a model that is not in the list, which the max turns into the first
    // entry: with models a, b, c a selected c gives 2 and an unknown x gives 0. Without models
    // there is no index at all.
    if (!models.isEmpty()) at = std::max<int>(0, int(models.indexOf(controller->selectedModel(m_id))));
    // The dropdown shows shortened names, so the chosen index is turned back into the full id
    // through `models`. The list is captured by value and stays in step with the labels even if
    // the controller's catalogue changes afterwards.
    m_model = new HalvixDropdown(shown, at, [self, models](int index) {
      if (!self || index < 0 || index >= models.size()) return;
      self->m_controller->setModel(self->m_id, models.at(index));
      Q_EMIT self->m_controller->changed();
    }, t.text(tx::settingsAiModelLabel));
    m_model->setObjectName(QStringLiteral("ai-conn-model:") + m_id);
    column->addWidget(m_model);

    auto* end = new QHBoxLayout;
    end->addStretch(1);
    // Made without a label; refresh() at the end of the constructor gives it the one that fits the
    // active state.
    m_save = new HalvixButton(QString(), std::move(onSave), HalvixButtonVariant::primary, HalvixButtonSize::md);
    m_save->setObjectName(QStringLiteral("ai-conn-save:") + m_id);
    m_save->setIcon(HalvixGlyphs::icon(HalvixGlyph::check));
    end->addWidget(m_save);
    column->addLayout(end);
    setChild(inner);
    refresh();
  }

  // Reads the controller and updates the existing widgets. The dropdown's entries are not read
  // again here, so a changed catalogue needs a rebuild to show.
  void refresh() {
    const AppLocalizations& t = AppLocalizations::of(this);
    const bool active = m_controller->isActive(m_id);
    setHighlighted(active);
    m_chip->setVisible(active);
    m_mode->setSelected(modeKey());
    const bool byo = m_controller->modeFor(m_id) == ConnectionMode::byo;
    m_account->setVisible(byo);
    m_needAccount->setVisible(byo && m_controller->needsAccount(m_id));
    m_save->setLabel(active ? t.text(tx::settingsAiConnUpdateButton) : t.text(tx::settingsAiConnUseProviderButton));
    // One save at a time: while a provider is being saved the buttons of all cards are disabled,
    // but only its own card shows progress. With a being saved, card a is loading and card b
    // merely disabled.
    const std::optional<QString> saving = m_controller->savingId();
    m_save->setLoading(saving == m_id);
    m_save->setEnabled(!saving && m_controller->canSave(m_id));
  }

private:
  // The keys must match those of the segments in the constructor and the `byo` tested in their
  // callback.
  QString modeKey() const {
    return m_controller->modeFor(m_id) == ConnectionMode::byo ? QStringLiteral("byo") : QStringLiteral("managed");
  }

  // Not owned; it is a child of the page that makes the cards.
  AiPlatformConnectionController* m_controller;
  QString m_id;
  HalvixChip* m_chip = nullptr;
  HalvixSegmented* m_mode = nullptr;
  HalvixTextField* m_account = nullptr;
  QLabel* m_needAccount = nullptr;
  HalvixDropdown* m_model = nullptr;
  HalvixButton* m_save = nullptr;
};

}  // namespace

AiPlatformConnectionScreen::AiPlatformConnectionScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ai-platform-connection-screen"));
  m_controller = new AiPlatformConnectionController(this);
  const settings_sub_page::Scrolling page =
      settings_sub_page::scrolling(this, AppLocalizations::of(this).text(tx::settingsAiProvidersTitle), 12);
  m_column = page.column;
  DashboardScaffold* frame = page.frame;
  // The first signal after loading swaps the spinner for the cards; later ones go to
  // refreshCards(). A signal during loading finds no cards and changes nothing.
  connect(m_controller, &AiPlatformConnectionController::changed, this, [this] {
    if (!m_controller->loading() && !m_builtLoaded)
      rebuild();
    else
      refreshCards();
  });
  // The controller starts out as loading, so this first build shows the spinner.
  rebuild();
  // A new language or theme builds the page again; unsaved choices live in the controller.
  new QueuedRebuild(this, [this, frame] {
    // The title belongs to the frame, outside the column that rebuild() empties, so it has to be
    // set separately.
    frame->setTitle(AppLocalizations::of(this).text(tx::settingsAiProvidersTitle));
    rebuild();
  });
  // Started last: the task runs at once up to its first suspension and may signal before this
  // constructor returns, so the connection and the column must already be there.
  fireAndForget(m_controller->load(), QStringLiteral("ai_connection.load"));
}

// Taking an item out of the layout leaves its widget alive and visible in the parent. The widget
// is therefore hidden at once, so it does not show beside the new content, and deleted later, so
// that a callback of its own still running keeps its object.
void AiPlatformConnectionScreen::rebuild() {
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // Old cards may still exist until their deferred deletion; dropping them here keeps
  // refreshCards() off them.
  m_cards.clear();
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  // This path leaves m_builtLoaded false, which is what lets the first signal after loading build
  // the cards.
  if (m_controller->loading()) {
    auto* spinner = new HalvixSpinner(28);
    spinner->setObjectName(QStringLiteral("ai-conn-loading"));
    m_column->addStretch(1);
    m_column->addWidget(spinner, 0, Qt::AlignCenter);
    m_column->addStretch(1);
    return;
  }
  m_builtLoaded = true;
  auto* intro = new QWidget;
  auto* introLine = new QHBoxLayout(intro);
  introLine->setContentsMargins(0, 0, 0, 0);
  introLine->setSpacing(12);
  auto* icon = new QLabel;
  icon->setPixmap(NavGlyphs::pixmap(QStringLiteral("support"), 20, c.primary, devicePixelRatioF()));
  introLine->addWidget(icon, 0, Qt::AlignTop);
  introLine->addWidget(settings_sub_page::label(t.text(tx::settingsAiConnIntro), 13, 400, c.textMuted, QStringLiteral("ai-conn-intro-text")), 1);
  auto* panel = new HvSurface(intro);
  panel->setObjectName(QStringLiteral("ai-conn-intro"));
  m_column->addWidget(panel);
  QPointer<AiPlatformConnectionScreen> self(this);
  for (const QString& id : m_controller->providerIds()) {
    auto* card = new AiConnProviderCard(m_controller, id, [self, id] {
      if (self) self->save(id);
    });
    m_cards << card;
    m_column->addWidget(card);
  }
  m_column->addStretch(1);
}

void AiPlatformConnectionScreen::refreshCards() {
  // The list holds plain QWidget pointers because the card class is local to this file. The cast
  // is valid as long as rebuild() puts nothing but provider cards into it.
  for (const QPointer<QWidget>& card : m_cards)
    if (card) static_cast<AiConnProviderCard*>(card.data())->refresh();
}

void AiPlatformConnectionScreen::save(const QString& id) {
  // The page and the id are parameters, not captures: the lambda object dies at the end of this
  // statement, while a coroutine's parameters live in its frame until it finishes.
  fireAndForget([](QPointer<AiPlatformConnectionScreen> self, QString provider) -> QCoro::Task<> {
    using Outcome = AiPlatformConnectionController::SaveOutcome;
    // Read without a check because the task starts at once, while the page is certainly alive;
    // after the await that no longer holds.
    AiPlatformConnectionController* controller = self->m_controller;
    const Outcome outcome = co_await controller->save(provider);
    // The page may have been closed during the save; there is then nowhere to show the outcome.
    if (!self) co_return;
    const AppLocalizations& t = AppLocalizations::of(self.data());
    switch (outcome) {
      case Outcome::needsAccount: self->snack(t.text(tx::settingsAiConnNeedAccountSnack)); break;
      case Outcome::needsModel: self->snack(t.text(tx::settingsAiConnPickModelSnack)); break;
      case Outcome::saved: self->snack(t.text(tx::settingsAiConnNowUsing, self->m_controller->displayName(provider))); break;
      case Outcome::failed: self->snack(t.text(tx::settingsAiConnUpdateFailed)); break;
    }
  }(QPointer<AiPlatformConnectionScreen>(this), id), QStringLiteral("ai_connection.save"));
}

void AiPlatformConnectionScreen::snack(const QString& text) { HalvixSnackbar::show(this, text); }
