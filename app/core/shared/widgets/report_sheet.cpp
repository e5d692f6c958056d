/*
 * Builds the report sheet and the controller behind it. Taps and typing go to the controller,
 * which holds the reason and the details; its changed signal makes render() copy the reason and
 * the busy state back into the widgets. A submit raises the busy state, waits for the backend and
 * hands the result to the close callback, while a cancel hands over false without sending
 * anything.
 */
#include "core/shared/widgets/report_sheet.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/moderation_api.h"
#include "l10n/keys/common.h"
#include "l10n/keys/core.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// One reason: the radio mark and the label; a tap anywhere chooses it.
class ReportReasonRow final : public QWidget {
public:
  ReportReasonRow(std::function<void()> choose, QWidget* parent) : QWidget(parent), m_choose(std::move(choose)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  // The release must still lie inside the row, so a press dragged off it chooses nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_choose) m_choose();
  }

private:
  std::function<void()> m_choose;
};
}  // namespace

// These ids are sent to the backend as they stand and are matched by reportReasonLabel(). The
// controller preselects the first, so the list must not be empty.
const QStringList& reportReasons() {
  static const QStringList reasons = {QStringLiteral("harmful"), QStringLiteral("sexual"), QStringLiteral("hate"),
                                      QStringLiteral("spam"), QStringLiteral("other")};
  return reasons;
}

QString reportReasonLabel(const AppLocalizations& texts, const QString& reason) {
  if (reason == QLatin1String("harmful")) return texts.text(tx::coreReportReasonHarmful);
  if (reason == QLatin1String("sexual")) return texts.text(tx::coreReportReasonSexual);
  if (reason == QLatin1String("hate")) return texts.text(tx::coreReportReasonHate);
  if (reason == QLatin1String("spam")) return texts.text(tx::coreReportReasonSpam);
  return texts.text(tx::coreReportReasonOther);
}

ReportSheetController::ReportSheetController(ReportTarget target, std::function<void(bool)> close, QObject* parent)
    : QObject(parent), m_target(std::move(target)), m_close(std::move(close)), m_reason(reportReasons().first()) {}

// Ignored while sending, so the reason on screen stays the one that was sent. A reason already
// chosen emits nothing, which also ends a second call for the same tap.
void ReportSheetController::setReason(const QString& reason) {
  if (m_submitting || reason == m_reason) return;
  m_reason = reason;
  Q_EMIT changed();
}

// Once a send is running, its outcome closes the sheet and a cancel has no effect.
void ReportSheetController::cancel() {
  if (!m_submitting && m_close) m_close(false);
}

QCoro::Task<> ReportSheetController::submit() {
  if (m_submitting) co_return;
  // The sheet owns the controller and can be destroyed during the wait, so the guard is tested
  // before m_close is read.
  QPointer<ReportSheetController> self(this);
  // Raised before the wait, so a second call made meanwhile returns at once. It is not lowered
  // again, even after a failure, since either outcome closes the sheet.
  m_submitting = true;
  Q_EMIT changed();
  bool accepted = false;
  try {
    accepted = co_await ModerationApi::report(m_details.trimmed(), m_reason, m_target.reportedText, m_target.targetId,
                                              m_target.targetType);
  } catch (...) {
    // Not sent: the sheet closes as not accepted.
    accepted = false;
  }
  // A sheet closed meanwhile keeps its dismissal.
  if (self && m_close) m_close(accepted);
}

ReportSheet::ReportSheet(ReportTarget target, std::function<void(bool)> close, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("report-sheet"));
  // Made first, since the radios below read the preselected reason from it; as a child it goes
  // with the sheet.
  m_controller = new ReportSheetController(std::move(target), std::move(close), this);
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 0, 16, 16);
  column->setSpacing(10);

  auto* subtitle = new QLabel(t.text(tx::coreReportContentSubtitle), this);
  subtitle->setObjectName(QStringLiteral("report-subtitle"));
  subtitle->setTextFormat(Qt::PlainText);
  subtitle->setWordWrap(true);
  HalvixContext::onThemeChanged(subtitle, [subtitle] {
    HalvixPaint::styleLabel(subtitle, HalvixContext::textTheme().bodyMedium.font(), hv(subtitle).textMuted);
  });
  column->addWidget(subtitle);

  for (const QString& reason : reportReasons()) {
    auto choose = [this, reason] { m_controller->setReason(reason); };
    auto* row = new ReportReasonRow(choose, this);
    row->setObjectName(QStringLiteral("report-reason-") + reason);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    // The radio has a callback of its own beside the row's. Both end in setReason(), so it does
    // not matter which of them takes the tap.
    auto* radio = new HalvixRadio(reason, m_controller->reason(),
                                  [this](const QVariant& value) { m_controller->setReason(value.toString()); }, row);
    m_radios.append(radio);
    line->addWidget(radio);
    auto* label = new QLabel(reportReasonLabel(t, reason), row);
    label->setTextFormat(Qt::PlainText);
    HalvixContext::onThemeChanged(label, [label] {
      HalvixPaint::styleLabel(label, HalvixContext::textTheme().bodyLarge.font(), hv(label).text);
    });
    line->addWidget(label, 1);
    column->addWidget(row);
  }

  HalvixTextFieldOptions options;
  options.label = t.text(tx::coreReportAddDetails);
  options.maxLines = 2;
  m_details = new HalvixTextField(options, this);
  m_details->setObjectName(QStringLiteral("report-details"));
  // setDetails() emits nothing, so typing does not run render().
  m_details->setOnChanged([this](const QString& text) { m_controller->setDetails(text); });
  column->addWidget(m_details);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  m_cancel = new HalvixButton(t.text(tx::commonCancel), [this] { m_controller->cancel(); }, HalvixButtonVariant::secondary,
                              HalvixButtonSize::md, this);
  m_cancel->setObjectName(QStringLiteral("report-cancel"));
  m_cancel->setFullWidth(true);
  m_submit = new HalvixButton(t.text(tx::coreReportSubmit), [this] {
    // A button callback cannot wait for a coroutine, so the send is started here and shows its end
    // through the close callback.
    fireAndForget(m_controller->submit(), QStringLiteral("report.submit"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::md, this);
  m_submit->setObjectName(QStringLiteral("report-submit"));
  m_submit->setFullWidth(true);
  buttons->addWidget(m_cancel, 1);
  buttons->addWidget(m_submit, 1);
  column->addLayout(buttons);

  connect(m_controller, &ReportSheetController::changed, this, [this] { render(); });
  render();
}

// State flows one way, from the controller to the widgets. Each radio is given the group's reason,
// so choosing one clears the others, and the inputs are locked for as long as a send runs.
void ReportSheet::render() {
  const bool busy = m_controller->isSubmitting();
  for (HalvixRadio* radio : m_radios) {
    radio->setGroupValue(m_controller->reason());
    radio->setEnabled(!busy);
  }
  m_details->setEnabled(!busy);
  m_cancel->setEnabled(!busy);
  m_submit->setEnabled(!busy);
  m_submit->setLoading(busy);
}
