#pragma once

// "AI priority" of this computer: the models it runs itself, dragged into
// order (the top one is the default), loaded or unloaded, tested, and shared
// with the account's other devices.

#include <QWidget>

class HalvixReorderableList;
class ModelInventoryService;
class ModelPriorityController;
class QVBoxLayout;
struct InventoryModel;

class ModelPriorityScreen final : public QWidget {
  Q_OBJECT
public:
  explicit ModelPriorityScreen(QWidget* parent = nullptr);
  // Over a given inventory service (tests give theirs).
  ModelPriorityScreen(ModelInventoryService service, QWidget* parent = nullptr);
  ModelPriorityController* controller() const { return m_controller; }
  HalvixReorderableList* list() const { return m_list; }

private:
  void build();
  void render();
  QWidget* modelCard(int index);
  void test(const InventoryModel& model);

  ModelPriorityController* m_controller = nullptr;
  QVBoxLayout* m_column = nullptr;
  HalvixReorderableList* m_list = nullptr;
};
