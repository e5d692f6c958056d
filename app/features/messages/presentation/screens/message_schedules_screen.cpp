#include "features/messages/presentation/screens/message_schedules_screen.h"

#include "core/design_system/halvix_accessible.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_text_scale.h"
#include "core/design_system/hv_surface.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/design_system/widgets/halvix_pickers.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/app_routes.h"
#include "core/shared/navigation/navigator.h"
#include "core/shared/navigation/route.h"
#include "core/shared/utils/clock_text.h"
#include "core/widgets/dashboard/dashboard_scaffold.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

MessageSchedulesController::Prompt& schedulesPrompt() {
  static MessageSchedulesController::Prompt prompt;
  return prompt;
}

// Runs `onPress` when the watched field is clicked, or when Return or Space
// is pressed while it has the focus: the field is chosen, never typed.
class SchedulePressWatch final : public QObject {
public:
  SchedulePressWatch(QWidget* field, std::function<void()> onPress) : QObject(field), m_onPress(std::move(onPress)) {
    field->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (!m_onPress) return false;
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      m_onPress();
      return false;
    }
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        m_onPress();
        return true;
      }
    }
    return false;
  }

private:
  std::function<void()> m_onPress;
};

// A time field that shows the chosen moment as the reader writes dates and
// holds it in the controller's form; only the pickers fill it.
void makeChosenOnly(HalvixTextField* field) {
  if (auto* editor = qobject_cast<QLineEdit*>(field->editor())) {
    editor->setReadOnly(true);
    editor->setContextMenuPolicy(Qt::NoContextMenu);
    editor->setCursor(Qt::PointingHandCursor);
  }
}

QString shownTime(const AppLocalizations& t, const QString& fieldText) {
  const std::optional<QDateTime> at = MessageSchedulesController::readTime(fieldText);
  if (!at) return {};
  return MessageFormat::leftToRight(MessageFormat::localDigits(t.localeName(), ClockText::dateTime(*at)));
}

QIcon scheduleClockIcon(const QColor& colour) {
  QPixmap pm(36, 36);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, 1.6);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawEllipse(QRectF(2, 2, 14, 14));
  p.drawLine(QPointF(9, 9), QPointF(9, 5));
  p.drawLine(QPointF(9, 9), QPointF(12, 11));
  return QIcon(pm);
}

QToolButton* scheduleIconButton(const QString& key, const QIcon& icon, const QString& tooltip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(key);
  b->setIcon(icon);
  b->setIconSize(QSize(20, 20));
  b->setToolTip(tooltip);
  b->setAccessibleName(tooltip);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

void MessageSchedulesScreen::registerRoute() {
  AppRoutes::setScreenBuilder(QString::fromLatin1(screenName), [](const RouteTarget& target, Route&) -> QWidget* {
    return new MessageSchedulesScreen(target.input.value_or(target.settings.arguments), nullptr, schedulesPrompt());
  });
}

void MessageSchedulesScreen::setPrompt(MessageSchedulesController::Prompt prompt) { schedulesPrompt() = std::move(prompt); }

MessageSchedulesScreen::MessageSchedulesScreen(const QVariant& routeArguments, QWidget* parent,
                                               MessageSchedulesController::Prompt prompt)
    : QWidget(parent) {
  setObjectName(QStringLiteral("message-schedules-screen"));
  m_controller = new MessageSchedulesController(routeArguments, this);
  const QPointer<MessageSchedulesScreen> self(this);
  if (!prompt.pickDate)
    prompt.pickDate = [self](QDate first, QDate last, QDate initial) -> QCoro::Task<std::optional<QDate>> {
      HalvixPickers::DayPick pick;
      pick.title = AppLocalizations::of(self).text(tx::msgScheduleWhenLabel);
      pick.confirm = AppLocalizations::of(self).text(tx::commonOk);
      pick.first = first;
      pick.last = last;
      pick.initial = initial;
      pick.objectName = QStringLiteral("schedule-date-picker");
      const std::optional<QDate> day = co_await HalvixPickers::pickDay(self, pick);
      co_return day;
    };
  if (!prompt.pickTime)
    prompt.pickTime = [self](QTime initial) -> QCoro::Task<std::optional<QTime>> {
      HalvixPickers::TimePick pick;
      pick.title = AppLocalizations::of(self).text(tx::msgScheduleWhenLabel);
      pick.confirm = AppLocalizations::of(self).text(tx::commonOk);
      pick.initial = initial;
      pick.objectName = QStringLiteral("schedule-time-picker");
      const std::optional<QTime> time = co_await HalvixPickers::pickTime(self, pick);
      co_return time;
    };
  if (!prompt.editSchedule)
    prompt.editSchedule = [self](MessageScheduleItem item, QString when) -> QCoro::Task<std::optional<MessageScheduleEdit>> {
      if (!self) co_return std::nullopt;
      const std::optional<MessageScheduleEdit> edit = co_await self->editDialog(item, when);
      co_return edit;
    };
  m_controller->setPrompt(std::move(prompt));
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);

  // The add panel.
  auto* addBox = new QWidget;
  auto* addColumn = new QVBoxLayout(addBox);
  addColumn->setContentsMargins(0, 0, 0, 0);
  addColumn->setSpacing(10);
  auto* header = new QLabel(t.text(tx::msgScheduleAddHeader), addBox);
  header->setObjectName(QStringLiteral("schedule-add-header"));
  QFont hf = header->font();
  HalvixTextScale::apply(hf, 16);
  hf.setBold(true);
  header->setFont(hf);
  addColumn->addWidget(header);
  auto* recipientLabel = new QLabel(t.text(tx::msgScheduleRecipientLabel), addBox);
  HalvixFieldParts::styleLabel(recipientLabel, this);
  addColumn->addWidget(recipientLabel);
  m_recipient = new QLineEdit(addBox);
  m_recipient->setObjectName(QStringLiteral("schedule-recipient"));
  m_recipient->setReadOnly(true);
  m_recipient->setFocusPolicy(Qt::NoFocus);
  m_recipient->setContextMenuPolicy(Qt::NoContextMenu);
  m_recipient->setAccessibleName(t.text(tx::msgScheduleRecipientLabel));
  // Without a recipient the field says where one is chosen, and takes the
  // user there: back to Messages, or to it.
  new SchedulePressWatch(m_recipient, [self] {
    if (self) self->goChooseRecipient();
  });
  // The keyboard and a reader press it too.
  HalvixAccessibility::pressedByClick(m_recipient);
  addColumn->addWidget(m_recipient);
  HalvixTextFieldOptions messageOptions;
  messageOptions.label = t.text(tx::msgMessageFallback);
  m_message = new HalvixTextField(messageOptions, addBox);
  m_message->setObjectName(QStringLiteral("schedule-message"));
  m_message->setOnChanged([self](const QString& text) {
    if (self) self->m_controller->setMessageText(text);
  });
  addColumn->addWidget(m_message);
  HalvixTextFieldOptions timeOptions;
  timeOptions.label = t.text(tx::msgScheduleWhenLabel);
  timeOptions.hint = t.text(tx::msgScheduleSelectDateTime);
  m_time = new HalvixTextField(timeOptions, addBox);
  m_time->setObjectName(QStringLiteral("schedule-time"));
  makeChosenOnly(m_time);
  new SchedulePressWatch(m_time->editor(), [self] {
    if (self) fireAndForget(self->m_controller->pickAddTime(), QStringLiteral("schedules.pickTime"));
  });
  addColumn->addWidget(m_time);
  auto* button = new HalvixButton(t.text(tx::msgScheduleButton), [self] {
    if (self) fireAndForget(self->m_controller->add(), QStringLiteral("schedules.add"));
  }, HalvixButtonVariant::primary, HalvixButtonSize::sm, addBox);
  button->setObjectName(QStringLiteral("schedule-add"));
  button->setIcon(scheduleClockIcon(c.onPrimary));
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(button);
  buttonRow->addStretch(1);
  addColumn->addLayout(buttonRow);
  auto* addPanel = new HvSurface(addBox);
  addPanel->setObjectName(QStringLiteral("schedule-add-panel"));
  column->addWidget(addPanel);

  // The list panel.
  m_listHost = new QWidget;
  m_list = new QVBoxLayout(m_listHost);
  m_list->setContentsMargins(0, 0, 0, 0);
  m_list->setSpacing(4);
  auto* listPanel = new HvSurface(m_listHost);
  listPanel->setObjectName(QStringLiteral("schedule-list-panel"));
  column->addWidget(listPanel);
  column->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

  auto* bodyBox = new QWidget;
  m_body = new QStackedLayout(bodyBox);
  auto* spinnerPage = new QWidget;
  auto* spinnerLayout = new QVBoxLayout(spinnerPage);
  auto* spinner = new HalvixSpinner(28, spinnerPage);
  spinner->setObjectName(QStringLiteral("schedule-spinner"));
  spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
  m_body->addWidget(spinnerPage);
  m_body->addWidget(scroll);

  DashboardScaffoldOptions frameOptions;
  frameOptions.title = t.text(tx::msgScheduleTitle);
  frameOptions.currentRoute = QString::fromLatin1(route);
  frameOptions.body = bodyBox;
  auto* frame = new DashboardScaffold(std::move(frameOptions), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);

  connect(m_controller, &MessageSchedulesController::changed, this, &MessageSchedulesScreen::render);
  connect(m_controller, &MessageSchedulesController::fieldsChanged, this, &MessageSchedulesScreen::fillFields);
  fillFields();
  render();
  fireAndForget(m_controller->start(), QStringLiteral("schedules.load"));
}

MessageSchedulesScreen::~MessageSchedulesScreen() = default;

void MessageSchedulesScreen::fillFields() {
  if (m_message->text() != m_controller->messageText()) m_message->setText(m_controller->messageText());
  const QString when = shownTime(AppLocalizations::of(this), m_controller->timeText());
  if (m_time->text() != when) m_time->setText(when);
}

void MessageSchedulesScreen::goChooseRecipient() {
  if (m_controller->recipient()) return;
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  const QString messages = QStringLiteral("/dashboard/messages");
  const QList<const Route*> stack = nav->routes();
  if (stack.size() > 1 && stack.at(stack.size() - 2)->name() == messages) {
    nav->pop();
    return;
  }
  nav->pushNamed(messages);
}

void MessageSchedulesScreen::render() {
  m_recipient->setText(m_controller->recipientLabel());
  m_recipient->setCursor(m_controller->recipient() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  m_body->setCurrentIndex(m_controller->isLoading() ? 0 : 1);
  if (!m_controller->isLoading()) renderList();
}

void MessageSchedulesScreen::renderList() {
  while (QLayoutItem* item = m_list->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  if (m_controller->schedules().isEmpty()) {
    auto* empty = new QLabel(t.text(tx::msgScheduleEmpty), m_listHost);
    empty->setObjectName(QStringLiteral("schedule-empty"));
    QPalette pal = empty->palette();
    pal.setColor(QPalette::WindowText, c.textMuted);
    empty->setPalette(pal);
    m_list->addWidget(empty);
    return;
  }
  const QPointer<MessageSchedulesScreen> self(this);
  for (const MessageScheduleItem& item : m_controller->schedules()) {
    auto* row = new QWidget(m_listHost);
    row->setObjectName(QStringLiteral("schedule-") + item.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A date in words reads in the language's own direction.
  auto* title = new QLabel(MessageFormat::localDigits(t.localeName(), MessageSchedulesController::titleOf(item)), row);
    title->setObjectName(QStringLiteral("schedule-title"));
    title->setTextFormat(Qt::PlainText);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    texts->addWidget(title);
    auto* subtitle = new QLabel(item.text, row);
    subtitle->setObjectName(QStringLiteral("schedule-text"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    auto* edit = scheduleIconButton(QStringLiteral("schedule-edit-") + item.id, HalvixGlyphs::icon(HalvixGlyph::edit),
                                    t.text(tx::msgActionEdit), row);
    connect(edit, &QToolButton::clicked, this, [self, item] {
      if (self) fireAndForget(self->m_controller->edit(item), QStringLiteral("schedules.edit"));
    });
    line->addWidget(edit);
    auto* remove = scheduleIconButton(QStringLiteral("schedule-delete-") + item.id, HalvixGlyphs::icon(HalvixGlyph::bin),
                                      t.text(tx::commonDelete), row);
    const QString id = item.id;
    connect(remove, &QToolButton::clicked, this, [self, id] {
      if (self) fireAndForget(self->m_controller->remove(id), QStringLiteral("schedules.delete"));
    });
    line->addWidget(remove);
    m_list->addWidget(row);
  }
}

QCoro::Task<std::optional<MessageScheduleEdit>> MessageSchedulesScreen::editDialog(MessageScheduleItem item, QString when) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const QPointer<MessageSchedulesScreen> self(this);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("schedule-edit-dialog"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  HalvixTextFieldOptions messageOptions;
  messageOptions.label = t.text(tx::msgMessageFallback);
  auto* message = new HalvixTextField(messageOptions, content);
  message->setObjectName(QStringLiteral("schedule-edit-message"));
  message->setText(item.text);
  column->addWidget(message);
  HalvixTextFieldOptions timeOptions;
  timeOptions.label = t.text(tx::msgScheduleWhenLabel);
  timeOptions.hint = t.text(tx::msgScheduleSelectDateTime);
  auto* time = new HalvixTextField(timeOptions, content);
  time->setObjectName(QStringLiteral("schedule-edit-time"));
  makeChosenOnly(time);
  // The field shows the moment; the controller's form of it is kept here.
  auto chosen = std::make_shared<QString>(when);
  time->setText(shownTime(t, when));
  const QPointer<HalvixTextField> timeField(time);
  new SchedulePressWatch(time->editor(), [self, timeField, chosen] {
    if (!self || !timeField) return;
    fireAndForget([](QPointer<MessageSchedulesScreen> s, QPointer<HalvixTextField> f,
                     std::shared_ptr<QString> value) -> QCoro::Task<> {
      if (!s || !f) co_return;
      const QString current = *value;
      const std::optional<QString> picked = co_await s->m_controller->pickEditTime(current);
      if (!s || !f || !picked) co_return;
      *value = *picked;
      f->setText(shownTime(AppLocalizations::of(s), *picked));
    }(self, timeField, chosen), QStringLiteral("schedules.editTime"));
  });
  column->addWidget(time);
  // The answer is read from the fields when Save is pressed, before the dialog goes.
  auto result = std::make_shared<std::optional<MessageScheduleEdit>>();
  const QPointer<HalvixTextField> messageField(message);
  HalvixDialogOptions options;
  options.cancelLabel = t.text(tx::commonCancel);
  options.onConfirm = [result, messageField, chosen] {
    if (messageField) *result = MessageScheduleEdit{messageField->text(), *chosen};
  };
  const std::optional<bool> saved =
      co_await HalvixDialog::show<bool>(this, t.text(tx::msgScheduleEditTitle), content, t.text(tx::commonSave), std::move(options));
  if (!saved || !*saved) co_return std::nullopt;
  co_return *result;
}
