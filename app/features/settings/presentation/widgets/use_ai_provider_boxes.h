#pragma once

// The boxes of the "Use an AI provider" page that hold state of their own:
// the collapsible provider card, the online badge, the provider test box,
// the hub install box and the own-key provider card. Each keeps its typed
// texts while the page redraws around it; nothing typed is stored.

#include "core/services/ai_platform/ai_host_models.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class HalvixButton;
class HalvixDropdown;
class HalvixTextField;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// A card with a collapsible tile: icon, title (a green check when active),
// subtitle; the body below when expanded. Collapsed at first.
class UseAiProviderCard : public QFrame {
  Q_OBJECT
public:
  UseAiProviderCard(const QString& glyph, const QString& title, const QString& subtitle, const QString& name,
                    QWidget* parent = nullptr);
  void setActive(bool active);
  void setExpanded(bool expanded);
  bool isExpanded() const { return m_expanded; }
  QVBoxLayout* body() const { return m_bodyLayout; }
  // `make` fills the body the first time the card opens: a closed card's
  // fields are neither built nor styled until then. In a scroll area, an
  // open card waits until its top comes into the view.
  void setBodyMaker(std::function<void()> make);
  // The body maker has not run yet.
  bool bodyPending() const { return bool(m_makeBody); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void makeBody();
  void makeBodyWhenInView();

  std::function<void()> m_makeBody;
  QPointer<QScrollArea> m_area;
  QLabel* m_check = nullptr;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_bodyLayout = nullptr;
  QLabel* m_chevron = nullptr;
  bool m_expanded = false;
};

namespace use_ai_badge {
// "Online" in the success colour or "Offline" muted, on a pill of its colour.
QLabel* online(bool online, const QString& name);
}  // namespace use_ai_badge

// Runs one prompt on a provider through the server and shows the outcome.
class UseAiTestBox : public QFrame {
  Q_OBJECT
public:
  using Reader = std::function<QString()>;
  explicit UseAiTestBox(QString provider, Reader keyReader = {}, Reader modelReader = {}, QWidget* parent = nullptr);

  QCoro::Task<> runTest();
  bool isTesting() const { return m_testing; }
  std::optional<QString> result() const { return m_result; }
  bool ok() const { return m_ok; }
  void setPrompt(const QString& prompt);

private:
  void refresh();

  QString m_provider;
  Reader m_keyReader;
  Reader m_modelReader;
  bool m_testing = false;
  std::optional<QString> m_result;
  bool m_ok = false;
  HalvixTextField* m_prompt = nullptr;
  HalvixButton* m_button = nullptr;
  QWidget* m_resultBox = nullptr;
  QVBoxLayout* m_layout = nullptr;
};

// Asks the hub to install an engine and start it with a model.
class UseAiHubInstallBox : public QFrame {
  Q_OBJECT
public:
  explicit UseAiHubInstallBox(QWidget* parent = nullptr);

  void setHubHost(const std::optional<AiHost>& host);
  QCoro::Task<> install();
  void setEngine(const QString& engine);
  void setModel(const QString& model);
  QString engine() const { return m_engine; }
  bool isSending() const { return m_sending; }
  bool canInstall() const;
  std::optional<QString> message() const { return m_message; }
  bool ok() const { return m_ok; }

private:
  void refresh();

  std::optional<AiHost> m_host;
  QString m_engine = QStringLiteral("ollama");
  bool m_sending = false;
  std::optional<QString> m_message;
  bool m_ok = false;
  QWidget* m_noHub = nullptr;
  QWidget* m_form = nullptr;
  HalvixDropdown* m_engines = nullptr;
  HalvixTextField* m_model = nullptr;
  HalvixButton* m_button = nullptr;
  QWidget* m_messageBox = nullptr;
  QVBoxLayout* m_layout = nullptr;
};

// One cloud provider with the user's own key: key (hidden, never filled
// in), model, "Save & use" and a test of what is typed.
class UseAiByoCard : public UseAiProviderCard {
  Q_OBJECT
public:
  using Save = std::function<void(const QString& key, const QString& model)>;
  UseAiByoCard(QString id, const QString& label, const QString& modelHint, Save save, QWidget* parent = nullptr);

  void setState(bool active, bool busy);
  void toggleObscure();
  bool obscured() const { return m_obscure; }
  void pressSave();
  QString id() const { return m_id; }

private:
  void makeFields();
  void showObscured();
  void refreshButton();

  QString m_id;
  Save m_save;
  QString m_modelHint;
  bool m_active = false;
  bool m_busy = false;
  bool m_obscure = true;
  HalvixTextField* m_key = nullptr;
  HalvixTextField* m_model = nullptr;
  HalvixButton* m_eye = nullptr;
  HalvixButton* m_button = nullptr;
};
