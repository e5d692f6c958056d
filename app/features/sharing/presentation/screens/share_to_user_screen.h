#pragma once

// The full-screen page that sends content shared into the app to chosen
// people: a preview of what was shared, the connected people to pick from,
// the caption and Send.

#include "features/sharing/services/shared_intent_service.h"

#include <QWidget>

class HalvixButton;
class HalvixSearchField;
class HalvixTextField;
class QLabel;
class QVBoxLayout;
class QueuedRebuild;
class ShareToUserController;

class ShareToUserScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "ShareToUserScreen";
  explicit ShareToUserScreen(SharedPayload payload, QWidget* parent = nullptr);
  static void registerRoute();

  ShareToUserController* controller() const { return m_controller; }

private:
  void renderPeople();
  void renderComposer();
  void close(const QString& openUserId);

  ShareToUserController* m_controller;
  QueuedRebuild* m_rebuild = nullptr;
  QVBoxLayout* m_peopleLayout = nullptr;
  QWidget* m_people = nullptr;
  HalvixSearchField* m_search = nullptr;
  HalvixTextField* m_caption = nullptr;
  QLabel* m_selection = nullptr;
  HalvixButton* m_send = nullptr;
  HalvixButton* m_close = nullptr;
};
