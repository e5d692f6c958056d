#pragma once

// The hub's own device tokens: the active ones, a new one (which replaces
// the hub's current token) shown once with a copy button and the steps to
// put it on the hub, and a revocation after a question. The new token
// lives only in this box: closing its panel, a new creation, a revocation
// or the page going away drops it; it is never logged or stored.

#include "core/runtime/clock.h"
#include "core/services/ai_platform/ai_host_models.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

class HubDeviceTokenBox : public QFrame {
  Q_OBJECT
public:
  // How long a copied token stays on the clipboard.
  static constexpr Millis clipboardKeep{60000};

  explicit HubDeviceTokenBox(QWidget* parent = nullptr);

  // A new hub reads its tokens; no hub keeps the list behind the no-hub panel.
  void setHubHost(const std::optional<AiHost>& host);

  QCoro::Task<> refreshTokens();
  QCoro::Task<> mint();
  QCoro::Task<> revoke(HubDeviceTokenInfo token);
  void copyToken();
  void closeMinted();

  // Asks before a revocation; the default asks with a dialog.
  void setConfirm(std::function<QCoro::Task<bool>(QString name)> confirm) { m_confirm = std::move(confirm); }

  bool isLoading() const { return m_loading; }
  bool isMinting() const { return m_minting; }
  const QList<HubDeviceTokenInfo>& tokens() const { return m_tokens; }
  bool hasMinted() const { return m_minted.has_value(); }
  std::optional<QString> error() const { return m_error; }
  std::optional<QString> revokingId() const { return m_revokingId; }

  // "2026-01-09" in this computer's time zone.
  static QString localDate(const QDateTime& when);

private:
  void rebuild();
  QWidget* mintedPanel();
  QWidget* tokenRow(const HubDeviceTokenInfo& token);
  static QWidget* step(const QString& number, const QString& text, bool last);

  std::optional<AiHost> m_host;
  bool m_loading = false;
  bool m_minting = false;
  std::optional<QString> m_revokingId;
  QList<HubDeviceTokenInfo> m_tokens;
  std::optional<HubDeviceTokenMint> m_minted;
  std::optional<QString> m_error;
  std::function<QCoro::Task<bool>(QString name)> m_confirm;
  ClockTimer m_clipboardTimer;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_layout = nullptr;
};
