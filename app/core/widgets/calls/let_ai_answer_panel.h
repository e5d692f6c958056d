#pragma once

// The "Let AI answer" panel over the whole window: a backdrop in black at
// 60 % that closes it when tapped, and at the bottom centre a panel at most
// 560 wide and min(0.85 × height, 560) high with 22 px top corners, holding
// the AI join sheet.

#include <QPointer>
#include <QWidget>

#include <functional>

// Who keeps the floor once the AI answers, and what it is told.
struct AiAnswerChoice {
  bool aiOnly = true;  // the user muted; otherwise the AI and the user
  QString instruction;  // trimmed
};

// The choice the panel asks for: the floor ("Just the AI" or "AI and me"),
// an optional instruction (at most 400 characters) and "Answer with AI".
class LetAiAnswerSheet : public QWidget {
  Q_OBJECT
public:
  static constexpr int maxInstruction = 400;
  explicit LetAiAnswerSheet(std::function<void(AiAnswerChoice)> choose, QWidget* parent = nullptr);
  void setAiOnly(bool aiOnly);
  void setInstruction(const QString& text);
  // What "Answer with AI" hands over now.
  AiAnswerChoice choice() const;

private:
  void restyle();
  std::function<void(AiAnswerChoice)> m_choose;
  bool m_aiOnly = true;
  class QLabel* m_title = nullptr;
  class QLabel* m_note = nullptr;
  class HalvixButton* m_justAi = nullptr;
  class HalvixButton* m_aiAndMe = nullptr;
  class QPlainTextEdit* m_instruction = nullptr;
  class HalvixButton* m_answer = nullptr;
};

class LetAiAnswerPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr int maxSide = 560;
  static constexpr int cornerRadius = 22;

  LetAiAnswerPanel(QWidget* sheet, std::function<void()> onBackdrop, QWidget* parent = nullptr);
  QWidget* panel() const { return m_panel; }
  QWidget* sheet() const { return m_sheet; }
  // The panel's place in a window of `size`.
  static QRect panelRect(QSize size);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QWidget* m_panel = nullptr;
  QPointer<QWidget> m_sheet;
  std::function<void()> m_onBackdrop;
};
