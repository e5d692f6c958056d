#pragma once

// The scheduled messages page: the add panel (the recipient the page was
// opened for, the text, the time) and the list of upcoming schedules, each
// with its edit and delete buttons.

#include "features/messages/presentation/screens/message_schedules_controller.h"

#include <QWidget>

class HalvixTextField;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

class MessageSchedulesScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* screenName = "MessageSchedulesScreen";
  static constexpr const char* route = "/dashboard/messages/schedules";

  // `prompt` empty: the design's pickers and dialog.
  explicit MessageSchedulesScreen(const QVariant& routeArguments, QWidget* parent = nullptr,
                                  MessageSchedulesController::Prompt prompt = {});
  ~MessageSchedulesScreen() override;

  // The page of the schedules route; its arguments may preset "recipient" and "text".
  static void registerRoute();
  // The dialogs every page built by the route uses (tests answer them).
  static void setPrompt(MessageSchedulesController::Prompt prompt);

  MessageSchedulesController* controller() const { return m_controller; }

private:
  // The recipient is chosen in Messages: the page below when it is Messages,
  // else Messages opened over this page. A page with a recipient stays.
  void goChooseRecipient();
  void render();
  void renderList();
  void fillFields();
  QCoro::Task<std::optional<MessageScheduleEdit>> editDialog(MessageScheduleItem item, QString when);

  MessageSchedulesController* m_controller = nullptr;
  QStackedLayout* m_body = nullptr;
  QLineEdit* m_recipient = nullptr;
  HalvixTextField* m_message = nullptr;
  HalvixTextField* m_time = nullptr;
  QWidget* m_listHost = nullptr;
  QVBoxLayout* m_list = nullptr;
};
