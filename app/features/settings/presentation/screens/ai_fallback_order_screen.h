#pragma once

// "AI fallback order": the provider chain the service tries top to bottom,
// which the user adds to, drags into order, prunes and saves in one go, with
// the managed AI as an optional safety net after the last hop.

#include <QList>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class AiFallbackOrderController;
struct AiFallbackCandidate;
class HalvixReorderableList;
class QVBoxLayout;

class AiFallbackOrderScreen final : public QWidget {
  Q_OBJECT
public:
  explicit AiFallbackOrderScreen(QWidget* parent = nullptr);
  AiFallbackOrderController* controller() const { return m_controller; }
  HalvixReorderableList* list() const { return m_list; }
  QCoro::Task<> addSheet();
  // The add sheet's content; `pick` gets the chosen candidate's index.
  static QWidget* buildAddSheet(const QList<AiFallbackCandidate>& candidates, const std::function<void(int)>& pick);
  QCoro::Task<> save();

private:
  void render();
  QWidget* hopCard(int index);

  AiFallbackOrderController* m_controller = nullptr;
  QVBoxLayout* m_column = nullptr;
  HalvixReorderableList* m_list = nullptr;
};
