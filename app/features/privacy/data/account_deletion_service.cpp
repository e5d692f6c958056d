/*
 * Sends the account's deletion and export requests and turns API failures in `deleteAccount` and
 * `requestDataExport` into exceptions with a text ready to show. A deletion may begin with
 * `requestDeletionCode`, whose answer tells whether a code is needed and where it went. An export
 * runs in a fixed order: download, check, lay out, ask for a path, write; the user is asked for a
 * path only once there is something to save.
 */
#include "features/privacy/data/account_deletion_service.h"

#include "core/runtime/clock.h"
#include "core/shared/services/api/api_client.h"
#include "features/privacy/data/data_export_file.h"
#include "l10n/keys/comm.h"

#include <QDir>
#include <QStandardPaths>

// Reads each member in camel case first and in Pascal case only when the first is absent. Missing
// data acts as an empty object and gives no code required and no `sentTo`.
AccountDeletionCodeInfo AccountDeletionCodeInfo::fromData(const std::optional<QJsonObject>& data) {
  const QJsonObject d = data.value_or(QJsonObject());
  AccountDeletionCodeInfo info;
  const QJsonValue required = d.contains(QLatin1String("codeRequired")) ? d.value(QLatin1String("codeRequired"))
                                                                         : d.value(QLatin1String("CodeRequired"));
  // Only a JSON boolean counts; the text "true" or the number 1 leaves `codeRequired` false.
  info.codeRequired = required.isBool() && required.toBool();
  const QJsonValue to = d.contains(QLatin1String("sentTo")) ? d.value(QLatin1String("sentTo")) : d.value(QLatin1String("SentTo"));
  if (!to.isNull() && !to.isUndefined()) {
    // A value that isn't a string is converted, so the number 42 becomes "42"; an empty result
    // leaves `sentTo` unset.
    const QString text = to.isString() ? to.toString() : to.toVariant().toString();
    if (!text.isEmpty()) info.sentTo = text;
  }
  return info;
}

// `m_what` is declared last and so initialised last, which matters because `toString()` reads the
// other two members. Keeping the string in the object keeps the pointer from `what()` valid.
DeleteAccountException::DeleteAccountException(QString message, bool badCredential)
    : m_message(std::move(message)), m_badCredential(badCredential), m_what(toString().toStdString()) {}

QString DeleteAccountException::toString() const {
  return QStringLiteral("DeleteAccountException(%1, badCredential=%2)")
      .arg(m_message, m_badCredential ? QStringLiteral("true") : QStringLiteral("false"));
}

DataExportException::DataExportException(QString message) : m_message(std::move(message)), m_what(toString().toStdString()) {}

QString DataExportException::toString() const { return QStringLiteral("DataExportException(%1)").arg(m_message); }

// Has no handler of its own, so an `ApiException` reaches the caller unchanged.
QCoro::Task<AccountDeletionCodeInfo> AccountDeletionService::requestDeletionCode() {
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.cacheOffline = false;
  const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Account/delete/request-code"), options);
  co_return AccountDeletionCodeInfo::fromData(answer.data);
}

QCoro::Task<> AccountDeletionService::deleteAccount(std::optional<QString> password, std::optional<QString> code) {
  QJsonObject body{{"confirm", "DELETE"}};
  // An empty password or code is left out of the body altogether, just like one that wasn't given.
  if (password && !password->isEmpty()) body.insert(QStringLiteral("password"), *password);
  if (code && !code->isEmpty()) body.insert(QStringLiteral("code"), *code);
  ApiRequestOptions options;
  options.method = QStringLiteral("POST");
  options.body = ApiBody(body);
  // With the automatic handling off, a 401 arrives in the handler below as a wrong password or
  // code.
  options.autoHandleUnauthorized = false;
  options.cacheOffline = false;
  try {
    (void)co_await ApiClient::request(QStringLiteral("/Account/delete"), options);
  } catch (const ApiException& e) {
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    // Whether `code` was passed picks the text, and the flag is true only on this path. Other
    // statuses carry the server's message, or a general one if it is empty.
    if (e.status() == 401)
      throw DeleteAccountException(code ? t.text(tx::commPrivacyDeleteCodeRejected) : t.text(tx::commPrivacyDeletePasswordRejected), true);
    throw DeleteAccountException(e.message().isEmpty() ? t.text(tx::commPrivacyDeleteError) : e.message(), false);
  }
}

QString AccountDeletionService::suggestedExportPath() {
  // The user's documents folder, or their home when there is none.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The system can name a documents folder that doesn't exist, so its existence is checked too.
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  return QDir(folder).filePath(DataExportFile::fileName(Clock::instance().nowUtc()));
}

QCoro::Task<std::optional<QString>> AccountDeletionService::requestDataExport(ExportTargetPicker pick) {
  ApiRequestOptions options;
  options.cacheOffline = false;
  ApiResponse answer;
  try {
    answer = co_await ApiClient::request(QStringLiteral("/Account/data-export"), options);
  } catch (const ApiException& e) {
    const AppLocalizations& t = AppLocalizations::of(nullptr);
    throw DataExportException(e.message().isEmpty() ? t.text(tx::commPrivacyExportDownloadFailed) : e.message());
  }
  const std::optional<QByteArray> raw = DataExportFile::rawMember(answer.body);
  // `answer.data` is only tested for being present and not empty; the content written comes from
  // `raw`.
  if (!answer.data || answer.data->isEmpty() || !raw)
    throw DataExportException(AppLocalizations::of(nullptr).text(tx::commPrivacyExportEmpty));
  // Laid out before the dialog opens, so the answer's bytes go as soon as it closes.
  const QByteArray content = DataExportFile::reindent(*raw) + '\n';
  const QString suggested = suggestedExportPath();
  const std::optional<QString> target = co_await pick(suggested);
  // A cancelled dialog is a normal result, not an exception, and nothing has been written by then.
  if (!target || target->isEmpty()) co_return std::nullopt;
  if (!DataExportFile::write(*target, content))
    throw DataExportException(AppLocalizations::of(nullptr).text(tx::commPrivacyExportWriteFailed));
  // The separators are converted only for the returned path; on Windows "C:/a" becomes "C:\a".
  co_return QDir::toNativeSeparators(*target);
}
