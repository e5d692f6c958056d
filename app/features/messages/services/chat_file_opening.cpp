#include "features/messages/services/chat_file_opening.h"

#include "core/design_system/widgets/halvix_overlays.h"
#include "l10n/keys/common.h"
#include "l10n/keys/msg.h"
#include "platform/file_opener.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QSet>

namespace ChatFileOpening {

namespace {
// What Windows, macOS and Linux desktops run, install or follow when such a
// file is opened.
const QSet<QString>& launchableTypes() {
  static const QSet<QString> types = {
      "exe",  "com",     "bat",   "cmd",   "ps1",   "psm1", "vbs",     "vbe",  "js",      "jse",   "wsf",
      "wsh",  "hta",     "msi",   "msp",   "msix",  "appx", "appxbundle", "scr", "pif",   "cpl",   "jar",
      "lnk",  "url",     "scf",   "inf",   "reg",   "chm",  "application", "gadget", "desktop", "sh",
      "bash", "zsh",     "csh",   "ksh",   "command", "run", "bin",    "appimage", "py", "pyw",  "pl",
      "rb",   "deb",     "rpm",   "apk",   "app",   "pkg",  "dmg",     "workflow", "action", "elf", "out",
  };
  return types;
}
}  // namespace

QString launchableType(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  // Trailing dots and spaces are dropped by Windows when it opens a file.
  QString trimmed = name;
  while (trimmed.endsWith(u'.') || trimmed.endsWith(u' ')) trimmed.chop(1);
  const qsizetype dot = trimmed.lastIndexOf(u'.');
  if (dot < 0) return {};
  const QString ext = trimmed.mid(dot + 1).toLower();
  return launchableTypes().contains(ext) ? ext : QString();
}

QCoro::Task<Outcome> open(QWidget* context, QString path) {
  const QString type = launchableType(path);
  if (type.isEmpty()) co_return FileOpener::instance().open(path) ? Outcome::opened : Outcome::notOpened;

  QPointer<QWidget> guard(context);
  const AppLocalizations& t = AppLocalizations::of(context);
  // The type kept whole as one left-to-right run: in a right-to-left
  // sentence its dot would otherwise land on the far side (".sh" as "sh.").
  const QString named = QChar(0x2066) + QStringLiteral(".") + type + QChar(0x2069);
  auto* body = new QLabel(t.text(tx::msgUnsafeFileBody, named));
  body->setObjectName(QStringLiteral("unsafe-file-message"));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  HalvixDialogOptions options;
  options.cancelLabel = t.text(tx::commonCancel);
  // Named before the await: g++ 12 mishandles temporaries inside co_await.
  auto dialog = HalvixDialog::show<bool>(context, t.text(tx::msgUnsafeFileTitle), body, t.text(tx::msgUnsafeFileShowInFolder), options);
  const std::optional<bool> answer = co_await std::move(dialog);
  if (!guard || !answer.value_or(false)) co_return Outcome::refused;
  FileOpener::instance().showInFolder(path);
  co_return Outcome::shownInFolder;
}

}  // namespace ChatFileOpening
