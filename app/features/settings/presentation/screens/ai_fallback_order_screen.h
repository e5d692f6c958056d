#pragma once

// "AI fallback order": the provider chain the service tries top to bottom,
// which the user adds to, drags into order, prunes and saves in one go, with
// the managed AI as an optional safety net after the last hop.

#include <QWidget>

#include <qcoro/qcorotask.h>

class AiFallbackOrderController;
class HalvixReorderableList;
class QVBoxLayout;

class AiFallbackOrderScreen final : public QWidget {
  Q_OBJECT
public:
  explicit AiFallbackOrderScreen(QWidget* parent = nullptr);
  AiFallbackOrderController* controller() const { return m_controller; }
  HalvixReorderableList* list() const { return m_list; }
  QCoro::Task<> addSheet();
  QCoro::Task<> save();

private:
  void render();
  QWidget* hopCard(int index);

  AiFallbackOrderController* m_controller = nullptr;
  QVBoxLayout* m_column = nullptr;
  HalvixReorderableList* m_list = nullptr;
};
