#pragma once

// Sign-in by QR code, both sides: the signed-out screen asks for a session,
// shows its payload and polls it; the signed-in device approves it. An
// approval that has to wait for a sign-in is kept as a pending approval for
// five minutes.

#include "core/shared/services/auth/session_tokens.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct QrLoginSession {
  // The most a QR code holds in byte mode at error-correction level M (the
  // level the panel draws with); a longer payload cannot be shown.
  static constexpr qsizetype maxPayloadBytes = 2331;
  // The server's expiry is kept within these bounds: a code shown for no
  // time, or for longer than a pending approval lives, helps nobody.
  static constexpr int minExpirySeconds = 30;
  static constexpr int maxExpirySeconds = 300;
  static constexpr int defaultExpirySeconds = 120;

  QString sessionId;
  QString qrPayload;
  int expiresInSeconds = defaultExpirySeconds;

  bool isValid() const {
    return !sessionId.isEmpty() && !qrPayload.isEmpty() && qrPayload.toUtf8().size() <= maxPayloadBytes;
  }
};

enum class QrPollStatus { pending, approved, consumed, rejected, expired, error };

struct QrPollResult {
  QrPollStatus status = QrPollStatus::pending;
  // Only with `approved`, and only when the answer carried them.
  std::optional<SessionTokens> tokens;
};

class QrLoginService {
public:
  static constexpr const char* pendingSidKey = "qr_login_pending_sid_v1";
  static constexpr const char* pendingAtKey = "qr_login_pending_at_v1";
  static constexpr qint64 pendingLimitMs = 300000;

  // Throws the REST client's failures.
  static QCoro::Task<QrLoginSession> createSession(QString surface);
  // Never throws: a 404 is `expired`, any other failure `error`.
  static QCoro::Task<QrPollResult> poll(QString sessionId);
  static QrPollResult mapPollResponse(const QJsonObject& data);
  // Throws the REST client's failures (409 used, 404 expired).
  static QCoro::Task<> approve(QString sessionId);

  // The name the approval names: first and last name, else the handle or
  // e-mail; none when the profile cannot be read.
  static QCoro::Task<std::optional<QString>> accountDisplayName(QString userId);

  // The preference operations never throw.
  static void savePendingApproval(const QString& sessionId);
  // The id saved at most five minutes ago; an older one is cleared.
  static std::optional<QString> readPendingApproval();
  static void clearPendingApproval();
};
