#include "core/voice_assist/sensitive_action_dialog.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/halvix_texts.h"
#include "core/design_system/halvix_theme.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "core/shared/navigation/app_navigator.h"
#include "core/voice_assist/sensitive_actions.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/comm.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariant>

#include <functional>
#include <utility>

namespace {

// Escape answers "no" even though the dialog ignores clicks outside it: the
// layer the panel is put on does not close on Escape then, so the panel
// watches the layer's keys itself.
class EscapeMeansNo : public QObject {
public:
  EscapeMeansNo(QWidget* panel, std::function<void()> refuse) : QObject(panel), m_panel(panel), m_refuse(std::move(refuse)) {
    panel->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_panel && event->type() == QEvent::ParentChange) {
      if (m_parent) m_parent->removeEventFilter(this);
      m_parent = m_panel->parentWidget();
      if (m_parent) m_parent->installEventFilter(this);
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      if (m_refuse) m_refuse();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  QWidget* m_panel;
  QPointer<QWidget> m_parent;
  std::function<void()> m_refuse;
};

// A shield before the dialog's heading, and its two answers side by side at
// one width, "Don't do it" with a cross and "Approve" with a tick.
void markTheQuestion(QWidget* panel) {
  auto* column = qobject_cast<QVBoxLayout*>(panel->layout());
  auto* heading = panel->findChild<QLabel*>(QStringLiteral("halvix-overlay-title"));
  if (column && heading && column->indexOf(heading) >= 0) {
    const int at = column->indexOf(heading);
    auto* shield = new QLabel(panel);
    shield->setObjectName(QStringLiteral("sensitive-action-shield"));
    shield->setFixedSize(24, 24);
    HalvixContext::onThemeChanged(shield, [shield] {
      shield->setPixmap(NavGlyphs::pixmap(QStringLiteral("shield"), 24, hv(shield).primary, shield->devicePixelRatioF()));
    });
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    column->removeWidget(heading);
    row->addWidget(shield);
    row->addWidget(heading, 1);
    column->insertLayout(at, row);
  }
  auto* refuse = panel->findChild<HalvixButton*>(QStringLiteral("halvix-dialog-cancel"));
  auto* approve = panel->findChild<HalvixButton*>(QStringLiteral("halvix-dialog-confirm"));
  if (!refuse || !approve) return;
  refuse->setIcon(NavGlyphs::icon(QStringLiteral("close"), 18, Qt::black));
  approve->setIcon(NavGlyphs::icon(QStringLiteral("check"), 18, Qt::black));
  for (HalvixButton* button : {refuse, approve}) button->setFullWidth(true);
  // The answers' row starts with a stretch that keeps them at the end.
  for (int i = 0; column && i < column->count(); ++i) {
    auto* answers = qobject_cast<QBoxLayout*>(column->itemAt(i)->layout());
    if (!answers || answers->indexOf(refuse) < 0) continue;
    if (QLayoutItem* first = answers->itemAt(0); first && first->spacerItem()) delete answers->takeAt(0);
    answers->setStretchFactor(refuse, 1);
    answers->setStretchFactor(approve, 1);
  }
}

}  // namespace

QWidget* buildSensitiveActionPanel(const QString& title, const QString& detail, const std::function<void(bool)>& close) {
  const AppLocalizations& texts = HalvixTexts::current();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* question = new QLabel;
  question->setObjectName(QStringLiteral("sensitive-action-title"));
  question->setTextFormat(Qt::PlainText);
  question->setWordWrap(true);
  question->setText(title);
  HalvixContext::onThemeChanged(question, [question] {
    HalvixPaint::styleLabel(question, HalvixPaint::font(QStringLiteral("Inter"), 700, 15), hv(question).text);
  });
  column->addWidget(question);
  if (!detail.trimmed().isEmpty()) {
    auto* explanation = new QLabel;
    explanation->setObjectName(QStringLiteral("sensitive-action-detail"));
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    explanation->setText(detail);
    HalvixContext::onThemeChanged(explanation, [explanation] {
      HalvixPaint::styleLabel(explanation, HalvixPaint::font(QStringLiteral("Inter"), 400, 13), hv(explanation).textMuted);
    });
    column->addWidget(explanation);
  }
  HalvixDialog::Options options;
  options.cancelLabel = texts.text(tx::aiActionDontDoIt);
  options.cancelVariant = HalvixButtonVariant::secondary;
  QWidget* panel = HalvixDialog::buildPanel(texts.text(tx::aiActionConfirmAction), content, texts.text(tx::commAuthApprove), options, close);
  panel->setObjectName(QStringLiteral("sensitive-action-dialog"));
  markTheQuestion(panel);
  new EscapeMeansNo(panel, [close] { close(false); });
  return panel;
}

QCoro::Task<bool> showSensitiveActionConfirm(QWidget* context, QString detail, QString title) {
  QPointer<QWidget> where(context);
  std::function<QCoro::Task<bool>()> show = [where, detail, title]() -> QCoro::Task<bool> {
    if (!where) co_return false;
    HalvixOverlayPresenter::Request request;
    request.kind = HalvixOverlayPresenter::Kind::dialog;
    request.name = QStringLiteral("SensitiveActionConfirm");
    request.dismissible = false;
    request.build = [detail, title](const HalvixOverlayPresenter::Close& close) {
      return buildSensitiveActionPanel(title, detail, [close](bool answer) { close(QVariant(answer)); });
    };
    const QVariant answer = co_await HalvixOverlayPresenter::instance().present(where.data(), std::move(request));
    const bool approved = answer.isValid() && answer.toBool();
    co_return approved;
  };
  const bool approved = co_await ConfirmationQueue::instance().ask(std::move(show));
  co_return approved;
}

QCoro::Task<bool> confirmSensitiveViaNavigator(QString detail, QString title) {
  auto* navigator = dynamic_cast<QWidget*>(AppNavigator::key());
  if (!navigator) co_return false;
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  const bool approved = co_await showSensitiveActionConfirm(navigator, std::move(detail), std::move(title));
  co_return approved;
}
