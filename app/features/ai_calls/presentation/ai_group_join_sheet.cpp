#include "features/ai_calls/presentation/ai_group_join_sheet.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/app_localization_scope.h"
#include "core/widgets/calls/call_console_parts.h"
#include "core/widgets/calls/call_video_view.h"
#include "l10n/app_localizations.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

QWidget* AiGroupJoinSheet::buildPanel(const std::function<void(AiGroupJoinChoice)>& choose) {
  const AppLocalizations& t = AppLocalizationScope::instance().current(nullptr);
  auto* frame = new CallSheetFrame;
  frame->setObjectName(QStringLiteral("ai-group-join-sheet"));
  frame->setMinimumWidth(360);
  QVBoxLayout* column = frame->content();
  column->setContentsMargins(20, 18, 20, 20);
  column->setSpacing(10);
  column->addWidget(CallUi::label(QStringLiteral("Bring in the AI assistant"), 17, 600, Qt::white, frame));
  auto* instruction = new QPlainTextEdit(frame);
  instruction->setObjectName(QStringLiteral("ai-group-join-instruction"));
  instruction->setPlaceholderText(QStringLiteral("What should it help with? (optional)"));
  instruction->setFixedHeight(QFontMetrics(instruction->font()).lineSpacing() * 3 + 16);
  instruction->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgba(255,255,255,15); color: white;"
                                            " border: 1px solid rgba(255,255,255,40); border-radius: 10px; padding: 4px; }"));
  QObject::connect(instruction, &QPlainTextEdit::textChanged, instruction, [instruction] {
    const QString text = instruction->toPlainText();
    if (text.size() <= maxInstruction) return;
    instruction->setPlainText(text.left(maxInstruction));
    instruction->moveCursor(QTextCursor::End);
  });
  column->addWidget(instruction);
  auto* group = new QButtonGroup(frame);
  const QString radioStyle = QStringLiteral("QRadioButton { color: white; font-size: 14px; padding: 4px; }");
  auto* justAi = new QRadioButton(t.t1AssistantFloorJustAi(), frame);
  justAi->setObjectName(QStringLiteral("ai-group-join-ai-only"));
  justAi->setIcon(QIcon(CallUi::icon(QStringLiteral("mic-off"), 18, Qt::white, frame->devicePixelRatioF())));
  justAi->setStyleSheet(radioStyle);
  justAi->setChecked(true);
  auto* aiAndMe = new QRadioButton(t.t1AssistantFloorAiAndMe(), frame);
  aiAndMe->setObjectName(QStringLiteral("ai-group-join-ai-and-me"));
  aiAndMe->setStyleSheet(radioStyle);
  group->addButton(justAi);
  group->addButton(aiAndMe);
  column->addWidget(justAi);
  column->addWidget(aiAndMe);
  auto* add = new QPushButton(QStringLiteral("Add to call"), frame);
  add->setObjectName(QStringLiteral("ai-group-join-add"));
  add->setCursor(Qt::PointingHandCursor);
  add->setMinimumHeight(44);
  add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: black; font-weight: 600; font-size: 14px;"
                                    " border: none; border-radius: 22px; }")
                         .arg(QColor::fromRgba(CallConsoleColors::active).name()));
  QObject::connect(add, &QPushButton::clicked, frame, [choose, instruction, justAi] {
    choose({justAi->isChecked() ? AiGroupFloor::aiOnly : AiGroupFloor::aiAndMe, instruction->toPlainText().trimmed()});
  });
  column->addWidget(add);
  return frame;
}

QCoro::Task<std::optional<AiGroupJoinChoice>> AiGroupJoinSheet::show(QWidget* context) {
  std::optional<AiGroupJoinChoice> chosen;
  auto holder = std::make_shared<std::optional<AiGroupJoinChoice>>();
  HalvixOverlayPresenter::Request request;
  request.kind = HalvixOverlayPresenter::Kind::sheet;
  request.name = QStringLiteral("ai-group-join-sheet");
  request.build = [holder](const HalvixOverlayPresenter::Close& close) -> QWidget* {
    return buildPanel([holder, close](AiGroupJoinChoice choice) {
      *holder = choice;
      close(true);
    });
  };
  const QVariant result = co_await HalvixOverlayPresenter::instance().present(context, std::move(request));
  if (result.isValid()) chosen = *holder;
  co_return chosen;
}
