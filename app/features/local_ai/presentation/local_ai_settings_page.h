#pragma once

// The local AI settings page: the user's Hugging Face token, the remote
// catalogue address and the default prompt of each text use case. Its own
// scope; its fields keep their text while the cards are hidden.

#include "features/local_ai/domain/model_entry.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class HalvixButton;
class HalvixSecretEdit;

namespace localai {

class LocalAiScope;
class LocalAiSettingsController;

class LocalAiSettingsPage : public QWidget {
  Q_OBJECT
public:
  explicit LocalAiSettingsPage(QWidget* parent = nullptr);
  ~LocalAiSettingsPage() override;
  LocalAiSettingsController& controller() { return *m_controller; }
  LocalAiScope& scope() { return *m_scope; }
  static QString taskTitle(ModelTask task);

private:
  QWidget* tokenCard();
  QWidget* catalogCard();
  QWidget* defaultPromptsCard();
  void render();
  void toast(const QString& text);

  LocalAiScope* m_scope = nullptr;
  LocalAiSettingsController* m_controller = nullptr;
  QStackedWidget* m_body = nullptr;
  QLabel* m_status = nullptr;
  HalvixSecretEdit* m_tokenField = nullptr;
  QToolButton* m_obscure = nullptr;
  HalvixButton* m_saveToken = nullptr;
  HalvixButton* m_clearOverride = nullptr;
  QLineEdit* m_urlField = nullptr;
  bool m_obscured = true;
};

// One default prompt: loads after the first frame, saves trimmed (blank
// removes it), resets to the built-in default.
class DefaultPromptRow : public QWidget {
  Q_OBJECT
public:
  DefaultPromptRow(LocalAiScope& scope, ModelTask task, QString title, std::function<void()> onSaved,
                   QWidget* parent = nullptr);
  bool isLoaded() const { return m_loaded; }
  QPlainTextEdit* field() const { return m_field; }

private:
  void load();
  void save();
  void reset();
  void showLoaded();

  LocalAiScope& m_scope;
  ModelTask m_task;
  QString m_title;
  std::function<void()> m_onSaved;
  bool m_loaded = false;
  QLabel* m_heading = nullptr;
  QWidget* m_spinner = nullptr;
  QPlainTextEdit* m_field = nullptr;
  QWidget* m_actions = nullptr;
};

}  // namespace localai
