#pragma once

// Runs a saved shortcut: its actions one after the other, their sentences
// joined into one message that is announced to assistive technology and
// shown in the snack bar unless the caller asks for silence. The first
// action that opens a screen ends the run.

#include "core/shared/models/extension_model.h"
#include "features/shortcuts/models/user_shortcut.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

struct ShortcutRunResult {
  bool ok = false;
  QString message;
  bool openedScreen = false;
};

struct ShortcutRunOptions {
  bool announce = true;
  bool showBanner = true;
};

// What a confirmation before a run names.
struct ShortcutPreview {
  QString name;
  QStringList summaries;
};

class ShortcutRunner {
public:
  virtual ~ShortcutRunner() = default;

  static ShortcutRunner& instance();
  // Null puts the real runner back.
  static void setInstance(std::unique_ptr<ShortcutRunner> runner);

  // None when no shortcut of the signed-in user has that id.
  virtual QCoro::Task<std::optional<ShortcutPreview>> preview(QString id);
  virtual QCoro::Task<ShortcutRunResult> runById(QString id, ShortcutRunOptions options = ShortcutRunOptions());
  virtual QCoro::Task<ShortcutRunResult> run(UserShortcut shortcut, ShortcutRunOptions options = ShortcutRunOptions());

  // A reply made fit for a banner and for speech: no markdown marks, single
  // line breaks and spaces, at most 280 characters (cut after a sentence
  // when one ends past the middle), then " …".
  static QString concise(const QString& reply);

private:
  QCoro::Task<ShortcutRunResult> runAction(ShortcutAction action);
  QCoro::Task<ShortcutRunResult> askQovAi(QString question);
  QCoro::Task<ShortcutRunResult> sendMessage(ShortcutAction action);
  static ShortcutRunResult navigate(const QString& route, const QString& message, const QVariantMap& args = {});
  static std::optional<ExtensionModel> findDevice(const ShortcutAction& action);
  static std::optional<SocketModel> findSocket(const ExtensionModel& device, const ShortcutAction& action);
  static ShortcutRunResult notFound(const std::optional<QString>& name);
};
