#pragma once

// A small chat box for one model of an engine on this computer: each
// message is answered on its own (no history), and the replies pile up as
// bubbles. "Pure model" sends the prompt to the model; "Halvix AI" answers
// through the app's local tool loop, offered only for models that can call
// tools.

#include <QString>
#include <QWidget>

#include <optional>

class AppLocalizations;
class EnterToSendField;
class HalvixButton;
class HalvixSegmented;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// What the test panel and dialog decide from a model's name.
namespace model_test_rules {
// Billions of parameters read from the name ("e2b", "1.5b", "360m"); none
// when the name does not say.
std::optional<double> paramsBillions(const QString& model);
bool isToolCapableFamily(const QString& model);
// The app's tools are refused for on-device models and for small models
// outside the tool-tuned families.
bool halvixUnsupported(const QString& engine, const QString& model);
QString toolsWarning(const AppLocalizations& t, const QString& engine);
}  // namespace model_test_rules

class InlineModelTestPanel : public QWidget {
  Q_OBJECT
public:
  struct Message {
    bool error = false;
    QString text;
    bool user = false;
  };

  InlineModelTestPanel(QString engine, QString model, QString label, QWidget* parent = nullptr);
  ~InlineModelTestPanel() override;

  // The conversation and the mode choice carry over.
  void setModel(const QString& model);
  QString model() const { return m_model; }
  const QList<Message>& messages() const { return m_messages; }
  bool isBusy() const { return m_busy; }
  bool usesTools() const { return m_useTools; }

private:
  void send();
  void rebuild();
  void fitList();
  void scrollToEnd();

  QString m_engine;
  QString m_model;
  QString m_label;
  QList<Message> m_messages;
  bool m_busy = false;
  bool m_useTools = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  QLabel* m_title = nullptr;
  HalvixSegmented* m_mode = nullptr;
  QWidget* m_warning = nullptr;
  QLabel* m_warningText = nullptr;
  QLabel* m_hint = nullptr;
  QScrollArea* m_list = nullptr;
  QVBoxLayout* m_listLayout = nullptr;
  QWidget* m_thinking = nullptr;
  EnterToSendField* m_field = nullptr;
  HalvixButton* m_send = nullptr;
};
