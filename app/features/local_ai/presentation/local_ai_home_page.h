#pragma once

// The entry to on-device AI: a grid of the use cases (2 columns below 600
// points, 3 below 900, else 4) and a settings button. The page has a scope
// of its own; each page it opens gets another.

#include "features/local_ai/domain/use_case_def.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QScrollArea;

namespace localai {

class LocalAiScope;
class UseCaseCard;

class LocalAiHomePage : public QWidget {
  Q_OBJECT
public:
  explicit LocalAiHomePage(QWidget* parent = nullptr);
  ~LocalAiHomePage() override;

  LocalAiScope& scope() { return *m_scope; }
  int columns() const { return m_columns; }
  static int columnsFor(int gridWidth);
  // Pushes the settings page in a scope of its own.
  void openSettings();

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void layOut();

  LocalAiScope* m_scope = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_grid = nullptr;
  QGridLayout* m_gridLayout = nullptr;
  QList<UseCaseCard*> m_cards;
  int m_columns = 0;
};

}  // namespace localai
