/*
 * Runs the life of a page's controller: made for an activation, adopted once loaded, disposed when
 * replaced, failed or left behind. activate() is a coroutine, so after each wait it has to allow
 * for the page being gone.
 */
#include "features/local_ai/presentation/use_cases/language_model_page.h"

#include "features/local_ai/services/local_ai_scope.h"
#include "features/local_ai/services/model_manager.h"
#include "l10n/keys/local.h"

namespace localai {

LanguageModelPage::LanguageModelPage(UseCasePageTraits traits, LocalChatController::Opener opener, bool keepsOldController,
                                     QWidget* parent)
    : UseCasePageFrame(std::move(traits), parent), m_opener(std::move(opener)), m_keepsOld(keepsOldController) {}

LanguageModelPage::~LanguageModelPage() {
  // Only disposes: an adopted controller is the page's child, and Qt deletes it with the page.
  if (m_ctrl) m_ctrl->dispose();
}

std::optional<ModelEntry> LanguageModelPage::barModel() const {
  if (!m_ctrl) return std::nullopt;
  return m_ctrl->activeModel();
}

void LanguageModelPage::release(LocalChatController* ctrl) {
  if (!ctrl) return;
  ctrl->dispose();
  // Deletion waits for the event loop, so a call still running on the controller can return first.
  ctrl->deleteLater();
}

// Does not release the previous controller; the caller must hold on to it or release it first.
// controllerChanged() is called directly as well, because dropping to null sends no signal.
void LanguageModelPage::adopt(LocalChatController* ctrl) {
  m_ctrl = ctrl;
  if (ctrl) {
    ctrl->setParent(this);
    connect(ctrl, &LocalChatController::changed, this, [this] {
      controllerChanged();
      scheduleRefresh();
    });
  }
  controllerChanged();
}

QCoro::Task<> LanguageModelPage::activate(ModelEntry entry) {
  if (isBusy()) co_return;
  const QPointer<LanguageModelPage> self(this);
  setBusy(true);
  if (m_ctrl && !m_keepsOld) {
    // Kept before adopt(nullptr) clears m_ctrl. As a child of the page, the old controller can
    // vanish during the wait, which this pointer then shows as null.
    QPointer<LocalChatController> old = m_ctrl;
    adopt(nullptr);
    scheduleRefresh();
    co_await old->disposeSession();
    if (old) release(old);
    if (!self) co_return;
  }
  LocalChatController::Opener opener = m_opener;
  if (!opener) {
    const ModelManager manager;
    opener = [manager](ModelEntry e) { return manager.open(std::move(e)); };
  }
  // Owned here until it loaded; the page takes it then.
  auto* ctrl = new LocalChatController(std::move(opener));
  emit controllerCreated(ctrl);
  const LocalAiPrefs prefs = scope().prefs();
  const ModelTask task = traits().task;
  // co_await is not allowed in a catch block, so the exception is carried out and handled below.
  std::exception_ptr failure;
  try {
    const QString prompt = co_await prefs.getDefaultPrompt(task);
    if (self) {
      const std::optional<QString> system = prompt;
      co_await ctrl->activate(entry, system);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The new controller has no parent yet, so it must be released here, even when loading worked
  // but the page is gone.
  if (failure || !self) {
    release(ctrl);
    if (!self) co_return;
    setBusy(false);
    showFailure(AppLocalizations::of(this).text(tx::localAiCouldNotLoadModel, entry.name) + u'\n' + failureText(failure),
                traits().failureSnack);
    co_return;
  }
  // Still set only if the old controller was kept; it gives way now that its successor has loaded.
  if (m_ctrl) release(m_ctrl);
  adopt(ctrl);
  setBusy(false);
}

}  // namespace localai
