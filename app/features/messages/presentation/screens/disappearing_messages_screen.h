#pragma once

// After how long messages leave this computer: for one conversation (whose
// stored messages follow at once) or as the default for new chats.

#include <QString>
#include <QWidget>

class DisappearingMessagesController;
class QVBoxLayout;

class DisappearingMessagesScreen : public QWidget {
  Q_OBJECT
public:
  DisappearingMessagesScreen(QString userId, QString conversationId, QString displayName, bool defaultMode,
                             QWidget* parent = nullptr);
  ~DisappearingMessagesScreen() override;

  DisappearingMessagesController* controller() const { return m_controller; }

private:
  void render();

  DisappearingMessagesController* m_controller;
  QWidget* m_body = nullptr;
  QVBoxLayout* m_column = nullptr;
};
