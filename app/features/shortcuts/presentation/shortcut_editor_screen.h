#pragma once

// Creates or edits one shortcut: name, icon, colour, accessibility mode and
// the ordered actions, each configured in a sheet. Save writes once through
// the store and closes the page; leaving without saving keeps nothing.

#include "features/shortcuts/models/user_shortcut.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class HalvixButton;
class HalvixTextField;
class QVBoxLayout;
class ShortcutEditorController;

class ShortcutEditorScreen final : public QWidget {
  Q_OBJECT
public:
  explicit ShortcutEditorScreen(std::optional<UserShortcut> shortcut, QWidget* parent = nullptr);
  ~ShortcutEditorScreen() override;

  ShortcutEditorController* controller() const { return m_controller; }

  QCoro::Task<> addAction();
  QCoro::Task<> editAction(int index);
  QCoro::Task<std::optional<ShortcutActionType>> pickActionType();
  QCoro::Task<std::optional<ShortcutAction>> configureAction(ShortcutAction action);
  QCoro::Task<std::optional<ShortcutAction>> configureOpenScreen(ShortcutAction action);
  QCoro::Task<> save();

  // The routes the screen picker offers, in order.
  static const QStringList& screenRoutes();

private:
  void buildTexts();
  void render();
  void renderSave();
  QWidget* sectionLabel(const QString& text);
  QWidget* iconPicker();
  QWidget* colorPicker();
  QWidget* accessibleToggle();
  QWidget* actionTile(int index, const ShortcutAction& action);
  QWidget* locationStatusCard();

  ShortcutEditorController* m_controller = nullptr;
  QWidget* m_bar = nullptr;
  QVBoxLayout* m_column = nullptr;
  HalvixButton* m_save = nullptr;
  HalvixTextField* m_name = nullptr;
  QWidget* m_sections = nullptr;
  QVBoxLayout* m_sectionsLayout = nullptr;
  bool m_saving = false;
};
