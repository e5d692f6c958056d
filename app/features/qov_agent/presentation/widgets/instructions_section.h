#pragma once

// The agent's rules on the Overview: the list in the user's order (drag to
// reorder, edit, delete), the field that adds one, and the import of rules
// from a text, Markdown or PDF file. It keeps its add field across the
// Overview's rebuilds and redraws its list when the controller changes.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class HalvixButton;
class HalvixTextField;
class QLabel;
class QVBoxLayout;

namespace qov_agent {

class QovAgentController;

class InstructionsSection final : public QWidget {
  Q_OBJECT
public:
  explicit InstructionsSection(QovAgentController* controller, QWidget* parent = nullptr);
  // "instr-<index>-<hash of the text>".
  static QString rowKey(int index, const QString& text);
  // The file types offered first.
  static QStringList importTypes();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void rebuild();
  QWidget* ruleRow(int index, const QString& text);
  QCoro::Task<> add();
  QCoro::Task<> edit(int index, QString text);
  void remove(int index);
  void reorder(int from, int to);
  QCoro::Task<> importFromFile();
  void updateButtons();

  QPointer<QovAgentController> m_controller;
  QVBoxLayout* m_bodyHost = nullptr;
  QWidget* m_body = nullptr;
  QWidget* m_spinner = nullptr;
  HalvixTextField* m_addField = nullptr;
  HalvixButton* m_add = nullptr;
  HalvixButton* m_import = nullptr;
  bool m_asked = false;
};

// The edit sheet: the new text, or none when it was closed without saving.
QCoro::Task<std::optional<QString>> editInstructionSheet(QWidget* context, QString current);

}  // namespace qov_agent
