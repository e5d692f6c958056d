#pragma once

// The page of one use case until its own page is built: its title, its
// active model bar and nothing more. Runs in a scope of its own.

#include "features/local_ai/domain/use_case_def.h"

#include <QWidget>

namespace localai {

class LocalAiScope;

class UseCasePage : public QWidget {
  Q_OBJECT
public:
  explicit UseCasePage(UseCaseDef useCase, QWidget* parent = nullptr);
  const UseCaseDef& useCase() const { return m_useCase; }
  LocalAiScope& scope() { return *m_scope; }

private:
  void showActiveModel();

  UseCaseDef m_useCase;
  LocalAiScope* m_scope = nullptr;
  QWidget* m_barSlot = nullptr;
};

}  // namespace localai
