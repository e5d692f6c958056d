#pragma once

// "AI priority": the user drags every AI they may use into order and picks a
// model for each; the top row is the default, the rest its fallbacks.

#include <QWidget>

class AiPriorityController;
class HalvixButton;
class HalvixReorderableList;
class QVBoxLayout;

class AiPriorityScreen final : public QWidget {
  Q_OBJECT
public:
  explicit AiPriorityScreen(QWidget* parent = nullptr);
  AiPriorityController* controller() const { return m_controller; }
  HalvixReorderableList* list() const { return m_list; }
  static void registerRoutes();

private:
  void render();
  QWidget* rowCard(int index);
  QWidget* sourceTag(bool managed, bool byo) const;
  QWidget* presenceChip();
  void save();

  AiPriorityController* m_controller = nullptr;
  QVBoxLayout* m_column = nullptr;
  HalvixButton* m_barSave = nullptr;
  HalvixReorderableList* m_list = nullptr;
};
