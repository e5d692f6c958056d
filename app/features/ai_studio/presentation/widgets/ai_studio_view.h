#pragma once

// The AI mode of the Messages screen: the transcript (or, while it is
// empty, the invitation to start), the status row while the assistant
// answers, and the composer with the send button once text is typed and the
// microphone otherwise. It only shows its controller's state and passes on
// what the user does.

#include <QWidget>

class AiStudioController;
class AiStudioMicButton;
class AiStudioTranscriptModel;
class AiStudioTranscriptView;
class HalvixSpinner;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

class AiStudioView final : public QWidget {
  Q_OBJECT
public:
  explicit AiStudioView(AiStudioController* controller, QWidget* parent = nullptr);

  AiStudioController* controller() const { return m_controller; }
  AiStudioTranscriptView* transcript() const { return m_transcript; }
  QPlainTextEdit* input() const { return m_input; }
  QToolButton* sendButton() const { return m_send; }
  AiStudioMicButton* micButton() const { return m_mic; }
  QLabel* statusLabel() const { return m_statusText; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void renderState();
  void applyTexts();
  void restyle();

  AiStudioController* m_controller = nullptr;
  QStackedWidget* m_pages = nullptr;
  QWidget* m_empty = nullptr;
  QLabel* m_emptyIcon = nullptr;
  QLabel* m_emptyTitle = nullptr;
  QLabel* m_emptyHint = nullptr;
  AiStudioTranscriptModel* m_model = nullptr;
  AiStudioTranscriptView* m_transcript = nullptr;
  QWidget* m_status = nullptr;
  HalvixSpinner* m_statusSpinner = nullptr;
  QLabel* m_statusText = nullptr;
  QPlainTextEdit* m_input = nullptr;
  QToolButton* m_send = nullptr;
  AiStudioMicButton* m_mic = nullptr;
};
