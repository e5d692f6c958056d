#pragma once

// The sheets in which the editor configures an action: the device sheet
// (which device, which socket, on or off), the assistant question and the
// message. Each is a route whose result is the configured copy of the
// action; a dismissed sheet answers nothing.

#include "core/shared/models/extension_model.h"
#include "features/shortcuts/models/user_shortcut.h"

#include <QList>
#include <QString>
#include <QMetaType>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppLocalizations;
class HalvixButton;
class HalvixSwitch;
class QLabel;
class QVBoxLayout;

Q_DECLARE_METATYPE(ShortcutAction)

class ShortcutActionSheets {
public:
  static QCoro::Task<std::optional<ShortcutAction>> configureDeviceAction(QWidget* context, ShortcutAction action);
  // The question sheet of an assistant action; its title is the action's label.
  static QCoro::Task<std::optional<ShortcutAction>> configureTextAction(
      QWidget* context, ShortcutAction action, std::function<QString(const AppLocalizations&)> hint);
  static QCoro::Task<std::optional<ShortcutAction>> configureMessageAction(QWidget* context, ShortcutAction action);
};

// A sheet's content made from the catalogue and made again when the language
// changes, with the sheet's title: what was typed into its fields stays.
class ShortcutSheetBody : public QWidget {
  Q_OBJECT
public:
  using Build = std::function<void(QVBoxLayout* column, const AppLocalizations& texts)>;
  using Title = std::function<QString(const AppLocalizations& texts)>;
  ShortcutSheetBody(Build build, Title title, QWidget* parent = nullptr);

  QVBoxLayout* column() const { return m_column; }
  // Puts `title` on the sheet that shows `content`, once it is on one.
  static void retitle(QWidget* content, const QString& title);

private:
  void rebuild();

  Build m_build;
  Title m_title;
  QVBoxLayout* m_column = nullptr;
};

// The device sheet's content: loading until the command service's device
// list is there (at once for everything on or off).
class ShortcutDeviceSheet : public QWidget {
  Q_OBJECT
public:
  using Done = std::function<void(const ShortcutAction&)>;
  ShortcutDeviceSheet(ShortcutAction action, Done done, QWidget* parent = nullptr);

  bool isLoading() const { return m_loading; }
  const std::optional<ExtensionModel>& device() const { return m_device; }
  const std::optional<SocketModel>& socket() const { return m_socket; }
  bool desired() const { return m_desired; }
  // The configured action.
  ShortcutAction build() const;

private:
  QCoro::Task<> load();
  void followLanguage();
  void render();
  void refit();
  void chooseDevice(int index);
  bool isAll() const { return m_action.type == ShortcutActionType::allOnOff; }
  bool needsSocket() const { return m_action.type == ShortcutActionType::toggleSocket; }

  ShortcutAction m_action;
  Done m_done;
  bool m_loading = true;
  QList<ExtensionModel> m_devices;
  std::optional<ExtensionModel> m_device;
  std::optional<SocketModel> m_socket;
  bool m_desired = false;
  QVBoxLayout* m_column = nullptr;
};
