#pragma once

// The member's own support access, at the top of the support access page:
// requests that wait for an answer and agents who hold access now, each with
// its button to refuse or end it.

#include "features/support_consent/presentation/controller/my_support_access_controller.h"

#include <QWidget>

class QVBoxLayout;

class MySupportAccessSection final : public QWidget {
  Q_OBJECT
public:
  // Without prompts the design system's dialog asks and snack bars tell.
  explicit MySupportAccessSection(QWidget* parent = nullptr);
  ~MySupportAccessSection() override;

  MySupportAccessController* controller() const { return m_controller; }

private:
  void rebuild();
  QWidget* pendingRow(const MySupportAccessRequest& request, bool closing);
  QWidget* liveRow(const MySupportAccessSession& session, bool closing);

  MySupportAccessController* m_controller = nullptr;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_column = nullptr;
};
