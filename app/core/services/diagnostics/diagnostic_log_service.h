#pragma once

// Diagnostic records of the running app. Each goes to the crash-report
// service first, else to the backend's log ingestion, else into a JSON-lines
// buffer file that is sent when the app is online again.
//
// The buffer loses no record: every append starts on a new line, so a torn
// last line costs only itself; a flush replaces the file atomically with the
// records it kept followed by those appended meanwhile; the line count and
// size are kept in memory, and a trim goes down to a low mark.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "core/runtime/async.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class DiagnosticLogService {
public:
  static DiagnosticLogService& instance();
  ~DiagnosticLogService();

  // Once per process; later calls do nothing. Never throws.
  QCoro::Task<> init();
  // Level "fatal", tag "uncaught". Reaches the buffer file at once, so a
  // record of a dying process is not lost; sent from there when online.
  void captureError(const QString& error, const QString& stack);
  // A framework error reported by `library`, level "error".
  void captureTavoliError(const QString& error, const QString& stack, const QString& library);
  QCoro::Task<> logAnomaly(QString level, QString message, QString tag, QVariantMap extra = QVariantMap());
  QCoro::Task<> log(QString level, QString message, std::optional<QString> stackTrace, QString tag,
                    std::optional<QString> error = std::nullopt, QVariantMap extra = QVariantMap(),
                    bool preferCrashReport = true);
  QCoro::Task<> flush();

  QString sessionId();
  bool isInitialized() const { return m_initialized; }
  bool isFlushing() const { return m_flushing; }
  QString bufferFilePath() const { return m_file; }
  // Where builds before this one put the records of a running flush.
  QString sendingFilePath() const;
  // Lines and bytes of the buffer file as the service counts them.
  int bufferedLines() const { return m_lines; }
  qint64 bufferedBytes() const { return m_bytes; }
  // Records that reached the buffer file since start.
  int appendedRecords() const { return m_appended; }

  static constexpr qint64 maxFileBytes = 1048576;
  static constexpr int maxFileLines = 1000;
  // A trim keeps this many of the newest lines, so it is not repeated on every append.
  static constexpr int trimLowMarkLines = 900;
  static constexpr int shipBatchSize = 100;
  static constexpr int remoteLimitMs = 8000;
  static constexpr int messageLimit = 4000;
  static constexpr int stackLimit = 8000;

private:
  friend class AppRoot;
  DiagnosticLogService();

  QJsonObject buildRecord(const QString& level, const QString& message, const std::optional<QString>& stackTrace,
                          const QString& tag, const std::optional<QString>& error, const QVariantMap& extra) const;
  bool sendToCrashReport(const QJsonObject& record, const std::optional<QString>& error,
                         const std::optional<QString>& stack);
  QCoro::Task<bool> ship(QList<QJsonObject> records);
  bool buffer(const QJsonObject& record);
  void recoverLeftover();
  void countBuffered();
  void trimIfNeeded();
  bool replaceBuffer(const QByteArray& bytes);
  QCoro::Task<> refreshUserId();
  void onConnChanged();
  void bufferNow(const QString& level, const QString& message, const QString& stack, const QString& tag,
                 const QString& error);

  bool m_initialized = false;
  bool m_flushing = false;
  bool m_flushAgain = false;
  QString m_sessionId;
  QString m_appVersion;
  // Spans accounts: the signed-in user as stored at the last flush, for
  // records written while no session exists yet.
  std::optional<QString> m_userId;
  QString m_file;  // empty when preparing it failed
  int m_lines = 0;
  qint64 m_bytes = 0;
  bool m_endsOnNewLine = true;
  int m_appended = 0;
  std::optional<int> m_lastMode;
  bool m_recording = false;
  // Receives the connectivity changes while the service exists.
  std::unique_ptr<QObject> m_context;
  AliveToken m_alive;
};
