#pragma once

// The member's conversation with the support assistant
// ("/dashboard/support"): typed and spoken turns, replies that may be read
// aloud and may change the app's look or page, the reading voice, the help
// sheet and a call with support. Nothing of the conversation is kept:
// leaving the page forgets it, and deletes its recordings.

#include "features/support/presentation/controller/support_screen_state.h"

#include <QPointer>
#include <QWidget>

class DashboardScaffold;
class HalvixIconButton;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class SupportChatView;

class SupportScreen final : public QWidget {
  Q_OBJECT
public:
  static void registerRoute();

  explicit SupportScreen(SupportScreenState::Parts parts = {}, QWidget* parent = nullptr);
  ~SupportScreen() override;

  SupportScreenState& state() { return *m_state; }
  SupportChatView* conversation() const { return m_list; }
  DashboardScaffold* scaffold() const { return m_scaffold; }
  QCoro::Task<> showHelpSheet();

private:
  QWidget* buildAiDisclosure();
  QWidget* buildInputBar();
  void restyle();
  void rebuildActions();
  void rebuildInputBar();
  void onInputChanged();
  void syncComposerHeight();
  void openVoicePicker();
  void startSupportCall();

  SupportScreenState* m_state;
  DashboardScaffold* m_scaffold = nullptr;
  QStackedWidget* m_body = nullptr;
  QLabel* m_empty = nullptr;
  QLabel* m_disclosureText = nullptr;
  QLabel* m_recordingText = nullptr;
  SupportChatView* m_list = nullptr;
  QWidget* m_recordingLine = nullptr;
  QPlainTextEdit* m_composer = nullptr;
  QHBoxLayout* m_inputRow = nullptr;
  QPointer<HalvixIconButton> m_mic;
  QPointer<HalvixIconButton> m_micSend;
  QPointer<HalvixIconButton> m_send;
  QWidget* m_sendSpinner = nullptr;
  QPointer<HalvixIconButton> m_speak;
  QPointer<HalvixIconButton> m_speakOff;
  QList<QWidget*> m_actions;
  QWidget* m_actionsRow = nullptr;
};
