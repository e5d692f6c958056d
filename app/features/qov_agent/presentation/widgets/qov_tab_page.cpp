/*
 * Hosts a scroll area whose content is thrown away and rebuilt on each refresh(), with subclasses
 * filling the new column through build(). The constructor leaves the area empty, because build()
 * is pure virtual and cannot run yet; a subclass calls refresh() once its own members are ready.
 * runAction() is the shared route for a change: await it, then show its sentence.
 */
#include "features/qov_agent/presentation/widgets/qov_tab_page.h"

#include "core/observability/app_errors.h"
#include "core/shared/services/message_service.h"
#include "features/qov_agent/presentation/controller/qov_agent_controller.h"
#include "l10n/keys/ai.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qov_agent {

QovTabPage::QovTabPage(QovAgentController* controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_scroll = new QScrollArea;
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  layout->addWidget(m_scroll);
}

QovAgentController* QovTabPage::controller() const { return m_controller.data(); }

void QovTabPage::refresh() {
  const int position = m_scroll->verticalScrollBar()->value();
  // The old column may hold the control whose press led here: it goes once
  // that press has unwound.
  if (QWidget* old = m_scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 12, 16, 24);
  column->setSpacing(12);
  // The controller is held weakly: once it is gone the page gets an empty column, so build() may
  // rely on it being there.
  if (m_controller) build(column);
  column->addStretch(1);
  m_scroll->setWidget(content);
  // Set after setWidget, when the bar belongs to the new content; a position past the end of its
  // range is clamped.
  m_scroll->verticalScrollBar()->setValue(position);
}

QCoro::Task<> QovTabPage::runAction(QWidget* from, QCoro::Task<std::optional<QString>> action, QString site) {
  // The widget may be destroyed while the action is awaited. Its message is then dropped, and so
  // is an answer without a sentence.
  const QPointer<QWidget> shown(from);
  std::optional<QString> sentence;
  try {
    sentence = co_await std::move(action);
  } catch (const std::exception& e) {
    AppErrors::report(QString::fromUtf8(e.what()), site);
    sentence = AppLocalizations::of(shown.data()).text(tx::aiQovSaveFailed);
  }
  if (shown && sentence) MessageService::show(*sentence);
}

}  // namespace qov_agent
