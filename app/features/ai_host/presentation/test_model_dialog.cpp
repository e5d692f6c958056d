/*
 * Shows the engine, the model and the host as one dialog of separate text lines, and finishes when
 * that dialog is done. All labels are built and translated before the single wait, so nothing
 * after it needs the window again.
 */
#include "features/ai_host/presentation/test_model_dialog.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

QCoro::Task<> TestModelDialog::show(QWidget* context, QString engineId, QString engineLabel, QString modelId,
                                    QString hostDeviceId, bool isLocal) {
  // A window that is already gone ends the call at once, without a dialog.
  const QPointer<QWidget> where(context);
  if (!where) co_return;
  const AppLocalizations& t = AppLocalizations::of(where);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("test-model-dialog"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  const QStringList lines{engineLabel + QStringLiteral(" (") + engineId + u')', modelId, hostDeviceId,
                          isLocal ? t.aiHostThisComputer() : QString()};
  for (const QString& line : lines) {
    // Empty lines get no label: for a host that is not this computer the fourth line is skipped.
    if (line.isEmpty()) continue;
    auto* label = new QLabel(line);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(label);
  }
  const QString title = t.aiHostTest() + QStringLiteral(" — ") + modelId;
  const QString close = t.commonClose();
  (void)co_await HalvixDialog::show(where, title, content, close);
}
