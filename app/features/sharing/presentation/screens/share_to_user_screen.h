#pragma once

// The full-screen page that sends content shared into the app to chosen
// people: a preview of what was shared, the connected people to pick from,
// the caption and Send.

#include "features/sharing/services/shared_intent_service.h"

#include <QWidget>

class HalvixButton;
class HalvixIconButton;
class HalvixSearchField;
class HalvixTextField;
class QLabel;
class QListView;
class QueuedRebuild;
class ShareToUserController;
class ShareUserDelegate;
class ShareUserListModel;

class ShareToUserScreen : public QWidget {
  Q_OBJECT
public:
  static constexpr const char* routeName = "ShareToUserScreen";
  explicit ShareToUserScreen(SharedPayload payload, QWidget* parent = nullptr);
  static void registerRoute();

  ShareToUserController* controller() const { return m_controller; }
  ShareUserListModel* peopleModel() const { return m_model; }
  QListView* peopleList() const { return m_list; }

protected:
  bool event(QEvent* event) override;

private:
  // Makes the page's parts the first time it stands where it is shown
  // (given a parent or polished, whichever comes first); until then the
  // list and the model are not there.
  void ensureBuilt();
  void renderPeople();
  void renderComposer();
  void close(const QString& openUserId);

  // First: event() reads it from the first child made in the constructor on.
  bool m_built = false;
  ShareToUserController* m_controller;
  QueuedRebuild* m_rebuild = nullptr;
  ShareUserListModel* m_model = nullptr;
  ShareUserDelegate* m_delegate = nullptr;
  QListView* m_list = nullptr;
  QWidget* m_spinner = nullptr;
  QWidget* m_peopleHolder = nullptr;
  QWidget* m_empty = nullptr;
  int m_emptyKind = 0;  // 0 none, 1 no connections, 2 no matches
  HalvixSearchField* m_search = nullptr;
  HalvixTextField* m_caption = nullptr;
  QLabel* m_selection = nullptr;
  HalvixButton* m_send = nullptr;
  HalvixIconButton* m_close = nullptr;
};
