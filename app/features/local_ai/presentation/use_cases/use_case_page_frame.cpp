/*
 * Runs the shared life of a use-case page: it takes a model choice, hands it to the subclass's
 * activation and shows the result. State changes do not touch widgets directly; they queue one
 * refresh, which rebuilds the model bar and switches the body between model list and active view.
 * The busy flag links the two halves, since it blocks new choices and is passed to the bar. Work
 * that awaits runs in detached coroutines that watch the page through a QPointer.
 */
#include "features/local_ai/presentation/use_cases/use_case_page_frame.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_label.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_navigation.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "features/local_ai/domain/picker_order.h"
#include "features/local_ai/presentation/widgets/active_model_bar.h"
#include "features/local_ai/presentation/widgets/inline_model_list.h"
#include "features/local_ai/presentation/widgets/model_picker_sheet.h"
#include "features/local_ai/services/local_ai_scope.h"
#include "l10n/app_localizations.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace localai {

namespace {

// The shared app bar, painted in the page's colour with a white title.
class UseCaseAppBar final : public HalvixAppBar {
public:
  UseCaseAppBar(const QString& title, QColor color, QWidget* actions)
      : HalvixAppBar(title, nullptr, {actions}), m_color(color) {
    setObjectName(QStringLiteral("use-case-app-bar"));
    // A translucent page colour is made opaque, as paintEvent fills the whole bar with it.
    m_color.setAlpha(255);
    HalvixContext::onThemeChanged(this, [this] { whiten(); });
    whiten();
  }

protected:
  // The base class's painting is replaced, not extended; the title and the actions are child
  // widgets and draw themselves on top.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), m_color);
  }

private:
  void whiten() {
    auto* title = findChild<QLabel*>(QStringLiteral("halvix-app-bar-title"));
    // The title is looked up by object name; without a match its colours are left alone.
    if (!title) return;
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Text, Qt::white);
    title->setPalette(pal);
  }
  QColor m_color;
};

// Deletes the widgets at once rather than later, so it must not run inside a handler of one of
// them.
void clearFrameLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

}  // namespace

UseCasePageFrame::UseCasePageFrame(UseCasePageTraits traits, QWidget* parent)
    : QWidget(parent), m_traits(std::move(traits)), m_scope(new LocalAiScope(this)) {
  setObjectName(QStringLiteral("local-ai-use-case-") + nameOf(m_traits.task));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* actions = new QWidget;
  actions->setObjectName(QStringLiteral("use-case-app-bar-actions"));
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  m_appBar = new UseCaseAppBar(m_traits.title, m_traits.color, actions);
  column->addWidget(m_appBar);
  m_top = new QWidget;
  auto* top = new QVBoxLayout(m_top);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  column->addWidget(m_top);
  auto* divider = new QFrame;
  divider->setObjectName(QStringLiteral("use-case-divider"));
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setFixedHeight(1);
  column->addWidget(divider);
  m_body = new QStackedWidget;
  m_body->setObjectName(QStringLiteral("use-case-body"));
  column->addWidget(m_body, 1);
  m_bottom = new QWidget;
  m_bottom->setObjectName(QStringLiteral("use-case-bottom"));
  auto* bottom = new QVBoxLayout(m_bottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_bottom);
  // Queued rather than direct: a refresh calls pure virtual methods, which the subclass can answer
  // only after its own constructor has run.
  scheduleRefresh();
}

UseCasePageFrame::~UseCasePageFrame() = default;

void UseCasePageFrame::setAppBarActions(const QList<QWidget*>& actions) {
  auto* row = m_appBar->findChild<QWidget*>(QStringLiteral("use-case-app-bar-actions"));
  // Adds to what the row already holds, so a second call appends and does not replace.
  for (QWidget* action : actions) row->layout()->addWidget(action);
}

void UseCasePageFrame::setBusy(bool busy) {
  m_busy = busy;
  scheduleRefresh();
}

void UseCasePageFrame::scheduleRefresh() {
  // Several changes within one event lead to a single refresh: three calls in a row queue one.
  if (m_refreshQueued) return;
  m_refreshQueued = true;
  // With the page as context object, Qt drops the queued call if the page is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the work, so a change made during the refresh can queue another.
        m_refreshQueued = false;
        refreshNow();
      },
      Qt::QueuedConnection);
}

void UseCasePageFrame::refreshNow() {
  // The bar and the banners are deleted and made anew each time, so topBanners has to return fresh
  // widgets on every call.
  clearFrameLayout(m_top->layout());
  const QPointer<UseCasePageFrame> self(this);
  auto* bar = new ActiveModelBar(
      barModel(),
      [self] {
        if (self) self->pickModel();
      },
      m_busy);
  bar->setObjectName(QStringLiteral("use-case-model-bar"));
  m_top->layout()->addWidget(bar);
  for (QWidget* banner : topBanners()) m_top->layout()->addWidget(banner);
  if (isActive()) {
    // View and list are each built on first need and then stay in the stack, so switching between
    // them keeps their state. The view must exist before refreshActiveView, which works on its
    // widgets.
    if (!m_activeView) {
      m_activeView = createActiveView();
      m_body->addWidget(m_activeView);
    }
    refreshActiveView();
    m_body->setCurrentWidget(m_activeView);
  } else {
    if (!m_modelList) {
      m_modelList = buildModelList();
      m_body->addWidget(m_modelList);
    }
    m_body->setCurrentWidget(m_modelList);
  }
  m_bottom->setVisible(isActive());
}

void UseCasePageFrame::showFailure(const QString& text, Millis duration) {
  HalvixSnackbar::show(this, text, HalvixTone::alert, {}, duration);
}

void UseCasePageFrame::choose(const ModelEntry& entry) {
  if (m_busy) return;
  // Busy from the tap on, so a second tap while the choice is stored is
  // ignored as well.
  setBusy(true);
  const QPointer<UseCasePageFrame> self(this);
  // The page and the entry are passed as parameters because a coroutine's frame keeps its own
  // copies of them. Captures would live in the temporary lambda, which is gone once the coroutine
  // has suspended.
  fireAndForget(
      [](QPointer<UseCasePageFrame> page, ModelEntry chosen) -> QCoro::Task<> {
        const LocalAiPrefs prefs = page->m_scope->prefs();
        const QString slot = page->m_traits.slotKey();
        try {
          co_await prefs.setActiveModelAndPromote(chosen, slot);
        } catch (...) {
          // Lifts the lock so the user can choose again, then passes the error on to
          // fireAndForget.
          if (page) page->setBusy(false);
          throw;
        }
        if (!page) co_return;
        // The flag must be down before activate, which may refuse to run on a busy page, as
        // TtsPage does. It is cleared directly because activate sets its own busy state and
        // refreshes.
        page->m_busy = false;
        co_await page->activate(chosen);
      }(self, entry),
      QStringLiteral("localAi.useCase.choose"));
}

void UseCasePageFrame::chooseStored(const ModelEntry& entry) {
  // The flag is tested but not set here: activate checks and raises it itself, so setting it first
  // would make such an activation return at once.
  if (m_busy) return;
  const QPointer<UseCasePageFrame> self(this);
  fireAndForget(
      [](QPointer<UseCasePageFrame> page, ModelEntry chosen) -> QCoro::Task<> {
        if (page) co_await page->activate(chosen);
      }(self, entry),
      QStringLiteral("localAi.useCase.chooseStored"));
}

void UseCasePageFrame::missingPick(const QString& id) {
  throw std::out_of_range(QStringLiteral("No catalogue entry with id %1").arg(id).toStdString());
}

QCoro::Task<> UseCasePageFrame::activatePicked(std::optional<QString> id) {
  if (!id) co_return;
  for (const ModelEntry& entry : m_scope->catalogueEntries())
    if (entry.id == *id) {
      // Tested again because an activation may have begun while the picker was open. An unknown id
      // does not get this far and throws even on a busy page.
      if (m_busy) co_return;
      co_await activate(entry);
      co_return;
    }
  // Reached only when the whole catalogue held no match. From pickModel the exception travels
  // through the awaiting coroutine to fireAndForget.
  missingPick(*id);
}

void UseCasePageFrame::pickModel() {
  if (m_busy) return;
  const QPointer<UseCasePageFrame> self(this);
  fireAndForget(
      [](QPointer<UseCasePageFrame> page) -> QCoro::Task<> {
        // All that the picker needs is read before the await; afterwards the page may be gone, and
        // is tested before use.
        const std::optional<ModelEntry> current = page->barModel();
        const std::optional<QString> currentId = current ? std::optional<QString>(current->id) : std::nullopt;
        const ModelTask task = page->m_traits.task;
        const QString slot = page->m_traits.slotKey();
        const std::optional<QString> chosen = co_await showModelPicker(page, currentId, task, slot);
        if (!page) co_return;
        co_await page->activatePicked(chosen);
      }(self),
      QStringLiteral("localAi.useCase.pickModel"));
}

QWidget* UseCasePageFrame::buildModelList() {
  const QPointer<UseCasePageFrame> self(this);
  auto* list = new InlineModelList(
      m_traits.task, m_traits.slotKey(),
      [self](const ModelEntry& entry) {
        if (self) self->chooseStored(entry);
      },
      *m_scope);
  list->setObjectName(QStringLiteral("use-case-model-list"));
  return list;
}

}  // namespace localai
