#pragma once

// "Edge AI (direct)": the models that run inside the app, the button that
// opens the on-device model picker, the chat models' status and a test of
// the first installed one.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class InlineModelTestPanel;
class QVBoxLayout;

class EdgeAiModelsScreen final : public QWidget {
  Q_OBJECT
public:
  explicit EdgeAiModelsScreen(QWidget* parent = nullptr);

  std::optional<QString> installedModel() const { return m_installed; }
  QCoro::Task<> manage();
  QCoro::Task<> loadInstalled();

private:
  void rebuild();

  std::optional<QString> m_installed;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_status = nullptr;
  InlineModelTestPanel* m_test = nullptr;
};
