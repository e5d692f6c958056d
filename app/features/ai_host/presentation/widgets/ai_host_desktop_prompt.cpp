/*
 * Puts a notice or a yes/no question on the window that the context function returns at that
 * moment. Both calls hand the overlay presenter a build function; the panel it makes reports its
 * button through `close`, and the presenter's result ends the waiting call. The panel functions
 * need no presenter, so they also work alone.
 */
#include "features/ai_host/presentation/widgets/ai_host_desktop_prompt.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "l10n/keys/ai.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QPointer>
#include <QWidget>

namespace {

// Plain text keeps markup in the body literal: "<b>x</b>" is shown with its brackets.
QLabel* hostPromptBody(const QString& body) {
  auto* text = new QLabel(body);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setObjectName(QStringLiteral("ai-host-prompt-body"));
  return text;
}

}  // namespace

QWidget* AiHostDesktopPrompt::noticePanel(const QString& title, const QString& body,
                                          const std::function<void(bool)>& close) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  QWidget* panel = HalvixDialog::buildPanel(title, hostPromptBody(body), t.text(tx::aiHostGotIt), HalvixDialog::Options(), close);
  panel->setObjectName(QStringLiteral("ai-host-notice"));
  // The cancel button is found by its object name; under another name it would stay visible beside
  // "Got it".
  if (auto* cancel = panel->findChild<QWidget*>(QStringLiteral("halvix-dialog-cancel"))) cancel->hide();
  return panel;
}

QWidget* AiHostDesktopPrompt::questionPanel(const QString& title, const QString& body,
                                            const std::function<void(bool)>& close) {
  const AppLocalizations& t = AppLocalizations::of(nullptr);
  HalvixDialog::Options options;
  options.cancelLabel = t.text(tx::aiHostDeny);
  QWidget* panel = HalvixDialog::buildPanel(title, hostPromptBody(body), t.text(tx::aiHostAllow), options, close);
  panel->setObjectName(QStringLiteral("ai-host-confirm"));
  // An outside click leaves the question open; Escape answers Deny.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), panel);
  // Window scope lets Escape work wherever the focus is inside the panel's window. The panel owns
  // the shortcut, and the lambda copies `close` because it runs long after this call.
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, panel, [close] { close(false); });
  return panel;
}

QCoro::Task<> AiHostDesktopPrompt::notify(QString title, QString body) {
  const QPointer<QWidget> context(m_context ? m_context() : nullptr);
  if (!context) co_return;
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("ai-host-notice");
  request.build = [title, body](const HalvixOverlayPresenter::Close& close) {
    // The flag is ignored: however the notice is closed, it counts as seen.
    return noticePanel(title, body, [close](bool) { close(QVariant(true)); });
  };
  (void)co_await HalvixOverlayPresenter::instance().present(context, request);
}

QCoro::Task<bool> AiHostDesktopPrompt::confirm(QString title, QString body) {
  const QPointer<QWidget> context(m_context ? m_context() : nullptr);
  // With no window to ask on, nobody can agree, so the answer is no.
  if (!context) co_return false;
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::dialog;
  request.name = QStringLiteral("ai-host-confirm");
  request.dismissible = false;
  request.build = [title, body](const HalvixOverlayPresenter::Close& close) {
    return questionPanel(title, body, [close](bool allowed) { close(QVariant(allowed)); });
  };
  const QVariant answer = co_await HalvixOverlayPresenter::instance().present(context, request);
  // An invalid answer means that no button result arrived, and it counts as Deny.
  co_return answer.isValid() && answer.toBool();
}
