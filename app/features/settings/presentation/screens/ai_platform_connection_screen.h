#pragma once

// "AI Providers": one card per built-in cloud provider, each choosing
// managed or own-key access, the account reference and the model, and
// saving that provider as the active one. The page loads once.

#include <QHash>
#include <QPointer>
#include <QWidget>

class AiPlatformConnectionController;
class QVBoxLayout;

class AiPlatformConnectionScreen final : public QWidget {
  Q_OBJECT
public:
  explicit AiPlatformConnectionScreen(QWidget* parent = nullptr);

  AiPlatformConnectionController* controller() const { return m_controller; }

private:
  void rebuild();
  void refreshCards();
  void save(const QString& id);
  void snack(const QString& text);

  AiPlatformConnectionController* m_controller = nullptr;
  QVBoxLayout* m_column = nullptr;
  QList<QPointer<QWidget>> m_cards;
  bool m_builtLoaded = false;
};
