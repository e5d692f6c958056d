/*
 * Shows one of four pages for a view (loading, error, empty or content) on a stacked layout, and
 * fades a newly shown page in. The show calls first prepare their page and then go through
 * present(), which records the state and switches the stack. The loading page is built once, while
 * the error, empty and content pages are replaced through setErrorView(), setEmptyView() and
 * setContent(), which delete the page they displace. The child widgets' object names derive from
 * the page's own name, and some code tells its own views from a caller's by them.
 */
#include "core/design_system/widgets/halvix_page_state.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
// Plain text keeps markup in a message literal: "<b>x</b>" shows its tags. The label has no parent
// until a layout takes it.
QLabel* pageStateText(const QString& objectName) {
  auto* label = new QLabel;
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}
}  // namespace

HalvixPageState::HalvixPageState(const QString& name, QWidget* content, QWidget* parent)
    : QWidget(parent), m_name(name) {
  setObjectName(name + QStringLiteral("-state"));
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);

  m_loading = new QWidget;
  // Centred in height; a caption takes the width, so a long one wraps only at the page's edges.
  auto* loading = new QVBoxLayout(m_loading);
  loading->setContentsMargins(24, 24, 24, 24);
  loading->setAlignment(Qt::AlignVCenter);
  loading->setSpacing(14);
  auto* spinner = new HalvixSpinner(28);
  spinner->setFixedSize(28, 28);
  spinner->setObjectName(name + QStringLiteral("-loading"));
  m_spinner = spinner;
  loading->addWidget(spinner, 0, Qt::AlignHCenter);
  m_loadingText = pageStateText(name + QStringLiteral("-loading-text"));
  // While hidden, the label takes neither height nor the 14 pixels of spacing, so the spinner
  // alone is centred.
  m_loadingText->hide();
  loading->addWidget(m_loadingText);
  m_stack->addWidget(m_loading);

  setContent(content);
  HalvixContext::onThemeChanged(this, [this] {
    if (m_errorText)
      HalvixPaint::styleLabel(m_errorText, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), hv(this).alert);
    HalvixPaint::styleLabel(m_loadingText, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), hv(this).textMuted);
    // Only a label under the page's own "-empty" name is restyled; a view the caller named
    // otherwise keeps its own look.
    if (auto* text = qobject_cast<QLabel*>(m_empty); text && text->objectName() == m_name + QStringLiteral("-empty"))
      HalvixPaint::styleLabel(text, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), hv(this).textMuted);
  });
  // The stack made its first widget current, which is the loading page, so this only records the
  // state and nothing fades.
  present(State::loading, m_loading);
}

// Takes over the new content and deletes the old, so a caller must not use the old pointer again.
// New content comes to the front only if the state is already content; otherwise it waits for
// showContent().
void HalvixPageState::setContent(QWidget* content) {
  if (content == m_content) return;
  if (m_content) {
    m_stack->removeWidget(m_content);
    m_content->deleteLater();
  }
  m_content = content;
  if (content) m_stack->addWidget(content);
  if (m_state == State::content) present(State::content, content);
}

void HalvixPageState::showLoading() { present(State::loading, m_loading); }

void HalvixPageState::setLoadingCaption(const QString& caption) {
  m_loadingText->setText(caption);
  m_loadingText->setVisible(!caption.isEmpty());
  // With a caption the spinner is the size of the other captioned spinners.
  const int side = caption.isEmpty() ? 28 : 32;
  m_spinner->setFixedSize(side, side);
}

void HalvixPageState::showError(const QString& message, const QString& retryLabel, std::function<void()> retry) {
  if (!m_errorText) {
    // One view of what went wrong at a time, so its parts' names are the page's alone.
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // Centred in height; the message takes the width, as a caption does.
    column->setAlignment(Qt::AlignVCenter);
    view->setObjectName(m_name + QStringLiteral("-error"));
    // Must come before the label and button are stored, because setErrorView() clears both
    // pointers along with the retry callback.
    setErrorView(view);
    m_errorText = pageStateText(m_name + QStringLiteral("-error-text"));
    HalvixPaint::styleLabel(m_errorText, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), hv(this).alert);
    column->addWidget(m_errorText);
    m_retry = new HalvixButton(QString(), [this] {
      // The page may rebuild this view from its retry: call a copy.
      if (const auto again = m_onRetry) again();
    }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
    m_retry->setObjectName(m_name + QStringLiteral("-retry"));
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
  }
  m_errorText->setText(message);
  m_onRetry = std::move(retry);
  m_retry->setLabel(retryLabel);
  // An empty callback hides the button, but it stays in the view for a later error that has one.
  m_retry->setVisible(bool(m_onRetry));
  present(State::error, m_error);
}

// Builds a new view on every call. m_errorText stays null here, which makes errorText() read
// m_failureMessage and makes a later plain message build its own view.
void HalvixPageState::showError(const Failure& failure) {
  HalvixButton* retry = nullptr;
  if (failure.retry) {
    retry = new HalvixButton(failure.retryLabel, [run = failure.retry] {
      // The page may show another error from its retry, which takes this button: call a copy.
      if (const auto again = run) again();
    }, HalvixButtonVariant::primary, HalvixButtonSize::md);
    retry->setObjectName(m_name + QStringLiteral("-retry"));
  }
  auto* view = new HalvixEmptyState(failure.title, failure.message, failure.icon, retry);
  view->setObjectName(failure.name.isEmpty() ? m_name + QStringLiteral("-error") : failure.name);
  if (auto* text = view->findChild<QLabel*>(QStringLiteral("halvix-empty-message")))
    text->setObjectName(m_name + QStringLiteral("-error-text"));
  setErrorView(view);
  // Set after setErrorView(), which clears it.
  m_failureMessage = failure.message;
  present(State::error, m_error);
}

void HalvixPageState::setErrorView(QWidget* view) {
  if (m_error) {
    m_stack->removeWidget(m_error);
    m_error->hide();
    // Deletion waits for the event loop, since this may run inside the click of a button in that
    // very view.
    m_error->deleteLater();
  }
  m_errorText = nullptr;
  m_retry = nullptr;
  m_onRetry = {};
  m_failureMessage.clear();
  m_error = view;
  m_stack->addWidget(view);
}

void HalvixPageState::showEmpty(const QString& text) {
  auto* label = qobject_cast<QLabel*>(m_empty);
  // The name marks a label that can be reused. An unnamed QLabel passed to the other overload gets
  // the same name, so it is reused here too.
  if (!label || label->objectName() != m_name + QStringLiteral("-empty")) {
    label = pageStateText(m_name + QStringLiteral("-empty"));
    HalvixPaint::styleLabel(label, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), hv(this).textMuted);
    setEmptyView(label);
  }
  label->setText(text);
  present(State::empty, m_empty);
}

void HalvixPageState::showEmpty(QWidget* view) {
  if (view != m_empty) {
    if (view && view->objectName().isEmpty()) view->setObjectName(m_name + QStringLiteral("-empty"));
    setEmptyView(view);
  }
  present(State::empty, m_empty);
}

void HalvixPageState::setSizedToShown(bool sized) {
  if (sized == m_sizedToShown) return;
  m_sizedToShown = sized;
  updateGeometry();
}

// By default the stack asks for room for its largest page; when sized to shown, only the current
// page counts.
QSize HalvixPageState::sizeHint() const {
  if (!m_sizedToShown) return QWidget::sizeHint();
  const QWidget* shown = m_stack->currentWidget();
  return shown ? shown->sizeHint() : QSize();
}

QSize HalvixPageState::minimumSizeHint() const {
  if (!m_sizedToShown) return QWidget::minimumSizeHint();
  const QWidget* shown = m_stack->currentWidget();
  // A size hint leaves out an explicit minimum, so the larger of each side is taken: a hint of
  // 80x40 with a minimum of 120x0 gives 120x40.
  return shown ? shown->minimumSizeHint().expandedTo(shown->minimumSize()) : QSize();
}

void HalvixPageState::showContent() { present(State::content, m_content); }

QString HalvixPageState::errorText() const {
  // An error view stays in the stack after another state takes over, so its text is reported only
  // while the state is error.
  if (m_state != State::error) return QString();
  return m_errorText ? m_errorText->text() : m_failureMessage;
}

void HalvixPageState::setEmptyView(QWidget* view) {
  if (m_empty) {
    m_stack->removeWidget(m_empty);
    m_empty->deleteLater();
  }
  m_empty = view;
  if (view) m_stack->addWidget(view);
}

void HalvixPageState::present(State state, QWidget* page) {
  m_state = state;
  // The state is kept even without a page, so setContent() can show content that arrives later. A
  // page already in front does not fade again.
  if (!page || m_stack->currentWidget() == page) return;
  m_stack->setCurrentWidget(page);
  if (m_sizedToShown) updateGeometry();
  if (m_fadeMs <= 0) return;
  auto* effect = new QGraphicsOpacityEffect(page);
  page->setGraphicsEffect(effect);
  // The effect owns its animation. Showing the page again in mid-fade replaces the effect and
  // deletes the old animation with it, so the old one cannot clear the new effect.
  auto* fade = new QPropertyAnimation(effect, "opacity", effect);
  fade->setDuration(m_fadeMs);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  QPointer<QWidget> target(page);
  connect(fade, &QPropertyAnimation::finished, page, [target] {
    if (target) target->setGraphicsEffect(nullptr);
  });
  fade->start();
}
