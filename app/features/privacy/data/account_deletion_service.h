#pragma once

// Deleting the account for good and saving a copy of its data first. The
// deletion asks the server for a code (or learns that the password will
// do), then sends the typed confirmation with the password or the code; the
// export downloads the account's data and writes it where the user chooses.
// Stateless; every call goes through the REST client.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

struct AccountDeletionCodeInfo {
  bool codeRequired = false;
  std::optional<QString> sentTo;

  static AccountDeletionCodeInfo fromData(const std::optional<QJsonObject>& data);
};

class DeleteAccountException : public std::exception {
public:
  DeleteAccountException(QString message, bool badCredential);
  const QString& message() const { return m_message; }
  bool badCredential() const { return m_badCredential; }
  QString toString() const;
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  QString m_message;
  bool m_badCredential;
  std::string m_what;
};

class DataExportException : public std::exception {
public:
  explicit DataExportException(QString message);
  const QString& message() const { return m_message; }
  QString toString() const;
  const char* what() const noexcept override { return m_what.c_str(); }

private:
  QString m_message;
  std::string m_what;
};

// Where the export goes: given the suggested full path (the documents folder
// and the stamped name), the path the user chose, or none when cancelled.
using ExportTargetPicker = std::function<QCoro::Task<std::optional<QString>>(QString suggestedPath)>;

class AccountDeletionService {
public:
  static QCoro::Task<AccountDeletionCodeInfo> requestDeletionCode();
  // Throws DeleteAccountException for any refusal of the server; a 401
  // (the credential was wrong) reaches it unrefreshed.
  static QCoro::Task<> deleteAccount(std::optional<QString> password, std::optional<QString> code);
  // The written file's path, or none when the user cancelled the dialog.
  // Throws DataExportException for an empty answer, a refusal or a file that
  // could not be written.
  static QCoro::Task<std::optional<QString>> requestDataExport(ExportTargetPicker pick);

  // The suggested path of an export made now: the user's documents folder.
  static QString suggestedExportPath();
};
