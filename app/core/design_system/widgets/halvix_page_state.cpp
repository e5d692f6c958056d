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
  auto* loading = new QVBoxLayout(m_loading);
  loading->setAlignment(Qt::AlignCenter);
  auto* spinner = new HalvixSpinner(28);
  spinner->setFixedSize(28, 28);
  spinner->setObjectName(name + QStringLiteral("-loading"));
  loading->addWidget(spinner, 0, Qt::AlignCenter);
  m_stack->addWidget(m_loading);

  m_error = new QWidget;
  auto* error = new QVBoxLayout(m_error);
  error->setContentsMargins(24, 24, 24, 24);
  error->setSpacing(12);
  error->setAlignment(Qt::AlignCenter);
  m_error->setObjectName(name + QStringLiteral("-error"));
  m_errorText = pageStateText(name + QStringLiteral("-error-text"));
  error->addWidget(m_errorText);
  m_retry = new HalvixButton(QString(), [this] {
    // The page may rebuild this view from its retry: call a copy.
    if (const auto retry = m_onRetry) retry();
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  m_retry->setObjectName(name + QStringLiteral("-retry"));
  error->addWidget(m_retry, 0, Qt::AlignHCenter);
  m_stack->addWidget(m_error);

  setContent(content);
  HalvixContext::onThemeChanged(this, [this] {
    HalvixPaint::styleLabel(m_errorText, HalvixPaint::font(QStringLiteral("Inter"), 400, 14), hv(this).alert);
    if (auto* text = qobject_cast<QLabel*>(m_empty); text && text->objectName() == m_name + QStringLiteral("-empty"))
      HalvixPaint::styleLabel(text, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), hv(this).textMuted);
  });
  present(State::loading, m_loading);
}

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

void HalvixPageState::showError(const QString& message, const QString& retryLabel, std::function<void()> retry) {
  m_errorText->setText(message);
  m_onRetry = std::move(retry);
  m_retry->setLabel(retryLabel);
  m_retry->setVisible(bool(m_onRetry));
  present(State::error, m_error);
}

void HalvixPageState::showEmpty(const QString& text) {
  auto* label = qobject_cast<QLabel*>(m_empty);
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

void HalvixPageState::showContent() { present(State::content, m_content); }

QString HalvixPageState::errorText() const { return m_state == State::error ? m_errorText->text() : QString(); }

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
  if (!page || m_stack->currentWidget() == page) return;
  m_stack->setCurrentWidget(page);
  if (m_fadeMs <= 0) return;
  auto* effect = new QGraphicsOpacityEffect(page);
  page->setGraphicsEffect(effect);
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
