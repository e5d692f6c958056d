#pragma once

// The small chat panel at the top of the settings page: the user asks for a
// change in words ("Switch to dark mode") and a model on this computer makes
// it with the app's settings actions. The exchange shows as bubbles, each
// answer marked with the settings it changed; it lives as long as the panel.

#include "core/design_system/hv_surface.h"
#include "core/runtime/clock.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLocalizations;
class HalvixTextField;
class HalvixSpinner;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class SettingsAiChatBox final : public HvSurface {
  Q_OBJECT
public:
  static constexpr Millis limitSnackDuration{5000};

  struct Message {
    bool isUser = false;
    QString text;
    QStringList applied;
  };

  explicit SettingsAiChatBox(QWidget* parent = nullptr);
  ~SettingsAiChatBox() override;

  bool isExpanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  bool isBusy() const { return m_busy; }
  const QList<Message>& messages() const { return m_messages; }

  // One turn; without a text, the field's. Blank text or a running turn: nothing.
  QCoro::Task<> send(std::optional<QString> text = std::nullopt);

  // The labels of the pills under an answer: known names only, each label once.
  static QStringList pillLabels(const QStringList& applied, const AppLocalizations& texts);

Q_SIGNALS:
  // The settings actions an answer ran, by name.
  void settingsApplied(const QStringList& names);

private:
  void rebuild();
  void appendLast();
  void restyleComposer();
  QWidget* bubble(const Message& message);
  void scrollDown();

  QList<Message> m_messages;
  bool m_expanded = false;
  bool m_busy = false;
  QWidget* m_header = nullptr;
  QLabel* m_chevron = nullptr;
  QWidget* m_panel = nullptr;
  QWidget* m_chips = nullptr;
  QScrollArea* m_list = nullptr;
  QWidget* m_listContent = nullptr;
  QVBoxLayout* m_listLayout = nullptr;
  HalvixTextField* m_input = nullptr;
  QToolButton* m_send = nullptr;
  HalvixSpinner* m_sending = nullptr;
};
