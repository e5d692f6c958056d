#pragma once

// The sheet that makes or changes a grant: the person (picked, or the
// grant's address when editing), models, features, caps, hours and expiry.
// It closes with the grant on Save, and stays open with a message while
// something is missing or a cap is not a whole number.

#include "features/ai_usage/presentation/controller/grant_editor_controller.h"

#include <QWidget>

#include <functional>

class HalvixTextField;
class QLabel;
class QVBoxLayout;

class ShareGrantEditorSheet final : public QWidget {
  Q_OBJECT
public:
  ShareGrantEditorSheet(std::optional<AiShareGrant> editing, QList<ShareableModel> models,
                   std::function<void(const AiShareGrant&)> done, QWidget* parent = nullptr);
  GrantEditorController& controller() { return m_controller; }

  void save();

private:
  void renderModels();
  void renderExpiry();
  QLabel* label(const QString& text);
  QWidget* hourDropdown(const QString& title, std::optional<int>* hour, const QString& name);

  GrantEditorController m_controller;
  std::function<void(const AiShareGrant&)> m_done;
  QWidget* m_models = nullptr;
  QVBoxLayout* m_modelsLayout = nullptr;
  QLabel* m_expiryText = nullptr;
  QWidget* m_clearExpiry = nullptr;
  QLabel* m_problem = nullptr;
  HalvixTextField* m_total = nullptr;
  HalvixTextField* m_daily = nullptr;
  HalvixTextField* m_rate = nullptr;
};
