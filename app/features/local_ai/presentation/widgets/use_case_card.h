#pragma once

// A card of the home page's grid: the use case's icon on a tinted square,
// its title and a two-line subtitle; a tap calls `onTap`.

#include "features/local_ai/domain/use_case_def.h"

#include <QWidget>

#include <functional>

namespace localai {

class UseCaseCard : public QWidget {
  Q_OBJECT
public:
  static constexpr int cardHeight = 172;
  UseCaseCard(UseCaseDef useCase, std::function<void()> onTap, QWidget* parent = nullptr);
  const UseCaseDef& useCase() const { return m_useCase; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  UseCaseDef m_useCase;
  std::function<void()> m_onTap;
  bool m_pressed = false;
};

}  // namespace localai
