#include "features/settings/presentation/widgets/hub_device_token_box.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/runtime/async.h"
#include "core/services/ai_platform/ai_provider_api.h"
#include "core/shared/widgets/nav_glyphs.h"
#include "features/settings/presentation/widgets/use_ai_parts.h"
#include "l10n/keys/common.h"
#include "l10n/keys/settings.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace {

QString tokenErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString tokenName(const HubDeviceTokenInfo& token) {
  return token.deviceName.isEmpty() ? token.deviceId : token.deviceName;
}

QCoro::Task<bool> askRevokeInDialog(QPointer<QWidget> context, QString name) {
  if (!context) co_return false;
  const AppLocalizations& t = AppLocalizations::of(context);
  HalvixDialogOptions options;
  options.cancelLabel = t.text(tx::commonCancel);
  options.confirmVariant = HalvixButtonVariant::danger;
  QLabel* body = use_ai_parts::text(t.text(tx::settingsUseAiRevokeHubTokenBody, name), 13, 400, hv(context).text,
                                    QStringLiteral("use-ai-revoke-body"));
  const QString title = t.text(tx::settingsUseAiRevokeHubTokenTitle);
  const QString revoke = t.text(tx::settingsUseAiRevoke);
  const std::optional<bool> yes = co_await HalvixDialog::show<bool>(context, title, body, revoke, options);
  co_return yes.value_or(false);
}

}  // namespace

HubDeviceTokenBox::HubDeviceTokenBox(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("use-ai-hub-tokens"));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 4, 0, 0);
  const QPointer<QWidget> self(this);
  m_confirm = [self](QString name) { return askRevokeInDialog(self, std::move(name)); };
  rebuild();
}

void HubDeviceTokenBox::setHubHost(const std::optional<AiHost>& host) {
  const QString before = m_host ? m_host->deviceId : QString();
  const QString after = host ? host->deviceId : QString();
  const bool hadHost = m_host.has_value();
  m_host = host;
  if (host && before != after)
    fireAndForget(refreshTokens(), QStringLiteral("use_ai_provider.tokens"));
  else if (hadHost != host.has_value())
    rebuild();
}

QCoro::Task<> HubDeviceTokenBox::refreshTokens() {
  if (!m_host) co_return;
  const QPointer<HubDeviceTokenBox> self(this);
  m_loading = true;
  rebuild();
  const QString hostId = m_host->deviceId;
  try {
    const QList<HubDeviceTokenInfo> tokens = co_await AiProviderApi::listHubDeviceTokens(hostId);
    if (!self) co_return;
    m_tokens = tokens;
  } catch (const std::exception& e) {
    // Shown in the box's error panel.
    if (!self) co_return;
    m_error = AppLocalizations::of(this).text(tx::settingsUseAiCouldNotLoadTokens, tokenErrorText(e));
  }
  m_loading = false;
  rebuild();
}

QCoro::Task<> HubDeviceTokenBox::mint() {
  if (!m_host) co_return;
  const QPointer<HubDeviceTokenBox> self(this);
  m_minting = true;
  m_error.reset();
  m_minted.reset();
  rebuild();
  const QString hostId = m_host->deviceId;
  const QString name = m_host->name.isEmpty() ? QStringLiteral("Halvix Hub") : m_host->name;
  try {
    HubDeviceTokenMint answer = co_await AiProviderApi::mintHubDeviceToken(hostId, name);
    if (!self) co_return;
    m_minting = false;
    if (!answer.deviceToken.isEmpty()) {
      m_minted = std::move(answer);
      co_await refreshTokens();
      co_return;
    }
    m_error = AppLocalizations::of(this).text(tx::settingsUseAiHubTokenCreateFailed);
  } catch (const std::exception& e) {
    // Shown in the box's error panel.
    if (!self) co_return;
    m_error = AppLocalizations::of(this).text(tx::settingsUseAiCouldNotCreateToken, tokenErrorText(e));
  }
  m_minting = false;
  rebuild();
}

QCoro::Task<> HubDeviceTokenBox::revoke(HubDeviceTokenInfo token) {
  if (!m_host) co_return;
  const QPointer<HubDeviceTokenBox> self(this);
  const QString name = tokenName(token);
  const bool yes = co_await m_confirm(name);
  if (!self || !yes || !m_host) co_return;
  m_revokingId = token.sessionId;
  rebuild();
  // The server revokes the hub's device token; it takes no session id.
  const QString hostId = m_host->deviceId;
  try {
    const bool done = co_await AiProviderApi::revokeHubDeviceToken(hostId);
    if (!self) co_return;
    if (done) {
      m_minted.reset();
      m_revokingId.reset();
      co_await refreshTokens();
      if (self) HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::settingsUseAiHubTokenRevoked));
      co_return;
    }
    m_error = AppLocalizations::of(this).text(tx::settingsUseAiCouldNotRevokeToken);
  } catch (const std::exception& e) {
    // Shown in the box's error panel.
    if (!self) co_return;
    m_error = AppLocalizations::of(this).text(tx::settingsUseAiRevokeFailed, tokenErrorText(e));
  }
  m_revokingId.reset();
  rebuild();
}

void HubDeviceTokenBox::copyToken() {
  if (!m_minted || m_minted->deviceToken.isEmpty()) return;
  QGuiApplication::clipboard()->setText(m_minted->deviceToken);
  // The clipboard lets the token go after a minute if it still holds it;
  // only its digest is kept for the comparison.
  const QByteArray digest = QCryptographicHash::hash(m_minted->deviceToken.toUtf8(), QCryptographicHash::Sha256);
  m_clipboardTimer = Clock::instance().startTimer(clipboardKeep, false, this, [digest] {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (QCryptographicHash::hash(clipboard->text().toUtf8(), QCryptographicHash::Sha256) == digest) clipboard->clear();
  });
  HalvixSnackbar::show(this, AppLocalizations::of(this).text(tx::settingsUseAiDeviceTokenCopied));
}

void HubDeviceTokenBox::closeMinted() {
  m_minted.reset();
  rebuild();
}

QString HubDeviceTokenBox::localDate(const QDateTime& when) {
  const QDate d = when.toLocalTime().date();
  return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.day(), 2, 10, QLatin1Char('0'));
}

QWidget* HubDeviceTokenBox::step(const QString& number, const QString& text, bool last) {
  const HalvixColors c = hv();
  auto* w = new QWidget;
  auto* line = new QHBoxLayout(w);
  line->setContentsMargins(0, 0, 0, last ? 0 : 6);
  line->setSpacing(8);
  QLabel* circle = use_ai_parts::pill(number, 11, 700, c.onPrimary, c.primary, QStringLiteral("use-ai-hub-step-number"));
  circle->setContentsMargins(0, 0, 0, 0);
  circle->setFixedSize(20, 20);
  line->addWidget(circle, 0, Qt::AlignTop);
  line->addWidget(use_ai_parts::text(text, 12.5, 400, c.textMuted, QStringLiteral("use-ai-hub-step-") + number), 1);
  return w;
}

QWidget* HubDeviceTokenBox::mintedPanel() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* l = new QVBoxLayout(inner);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  const QPointer<HubDeviceTokenBox> self(this);
  auto* close = new HalvixButton(QString(), [self] {
    if (self) self->closeMinted();
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  close->setIcon(use_ai_parts::buttonIcon(QStringLiteral("close"), 16, c.textMuted));
  close->setObjectName(QStringLiteral("use-ai-hub-token-close"));
  auto* head = new QWidget;
  auto* headLine = new QHBoxLayout(head);
  headLine->setContentsMargins(0, 0, 0, 0);
  headLine->addWidget(use_ai_parts::icon(QStringLiteral("check_circle"), 18, c.success));
  headLine->addWidget(use_ai_parts::text(t.text(tx::settingsUseAiNewHubTokenCopyNow), 13.5, 700, c.text,
                                         QStringLiteral("use-ai-hub-token-title")), 1);
  headLine->addWidget(close);
  l->addWidget(head);
  l->addWidget(use_ai_parts::text(t.text(tx::settingsUseAiTokenShownOnce), 12.5, 500, c.alert, QStringLiteral("use-ai-hub-token-once")));
  auto* value = new QLineEdit(m_minted->deviceToken);
  value->setObjectName(QStringLiteral("use-ai-hub-token-value"));
  value->setReadOnly(true);
  value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  value->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:6px;}")
                           .arg(c.surface.name(), c.text.name(), c.border.name()));
  l->addWidget(value);
  auto* copy = new HalvixButton(t.text(tx::settingsUseAiCopyToken), [self] {
    if (self) self->copyToken();
  }, HalvixButtonVariant::secondary, HalvixButtonSize::sm);
  copy->setIcon(use_ai_parts::buttonIcon(QStringLiteral("content_copy"), 16, c.text));
  copy->setObjectName(QStringLiteral("use-ai-hub-token-copy"));
  l->addWidget(copy, 0, Qt::AlignLeft);
  l->addWidget(use_ai_parts::text(t.text(tx::settingsUseAiThenOnYourHub), 12.5, 600, c.text, QStringLiteral("use-ai-hub-token-then")));
  l->addWidget(step(QStringLiteral("1"), t.text(tx::settingsUseAiHubStep1), false));
  l->addWidget(step(QStringLiteral("2"), t.text(tx::settingsUseAiHubStep2), false));
  l->addWidget(step(QStringLiteral("3"), t.text(tx::settingsUseAiHubStep3), true));
  return use_ai_parts::tinted(inner, c.success, 0.08, 0.40, QStringLiteral("use-ai-hub-token-minted"));
}

QWidget* HubDeviceTokenBox::tokenRow(const HubDeviceTokenInfo& token) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* inner = new QWidget;
  auto* line = new QHBoxLayout(inner);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(use_ai_parts::icon(QStringLiteral("key"), 16, c.textMuted));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  QLabel* name = use_ai_parts::text(tokenName(token), 13, 500, c.text, QStringLiteral("use-ai-hub-token-name"));
  name->setWordWrap(false);
  texts->addWidget(name);
  if (token.expiresAt && token.expiresAt->isValid())
    texts->addWidget(use_ai_parts::text(t.text(tx::settingsUseAiExpiresOn, localDate(*token.expiresAt)), 11.5, 400, c.textMuted,
                                        QStringLiteral("use-ai-hub-token-expires")));
  line->addLayout(texts, 1);
  if (m_revokingId && *m_revokingId == token.sessionId) {
    line->addWidget(new HalvixSpinner(16));
  } else {
    const QPointer<HubDeviceTokenBox> self(this);
    auto* revoke = new HalvixButton(t.text(tx::settingsUseAiRevoke), [self, token] {
      if (self) fireAndForget(self->revoke(token), QStringLiteral("use_ai_provider.revoke"));
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    revoke->setObjectName(QStringLiteral("use-ai-hub-token-revoke-") + token.sessionId);
    line->addWidget(revoke);
  }
  UseAiBox* row = use_ai_parts::box(c.surface, c.border, 1.0, 10, QStringLiteral("use-ai-hub-token-row"));
  auto* rowLayout = new QVBoxLayout(row);
  rowLayout->setContentsMargins(12, 8, 8, 8);
  rowLayout->addWidget(inner);
  return row;
}

void HubDeviceTokenBox::rebuild() {
  if (m_content) {
    m_content->hide();
    m_content->deleteLater();
  }
  m_content = new QWidget;
  m_layout->addWidget(m_content);
  auto* l = new QVBoxLayout(m_content);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QLabel* heading = use_ai_parts::text(t.text(tx::settingsUseAiHubDeviceToken), 13, 700, c.textMuted,
                                       QStringLiteral("use-ai-hub-tokens-title"));
  heading->setWordWrap(false);
  QList<QWidget*> title{use_ai_parts::icon(QStringLiteral("key"), 16, c.textMuted), heading};
  if (m_loading) title << new HalvixSpinner(14);
  l->addWidget(use_ai_parts::row(title));
  l->addWidget(use_ai_parts::text(t.text(tx::settingsUseAiHubDeviceTokenBlurb), 12.5, 400, c.textMuted,
                                  QStringLiteral("use-ai-hub-tokens-blurb")));
  if (!m_host) {
    l->addWidget(use_ai_parts::notice(QString(), t.text(tx::settingsUseAiNoHubTokenBlurb), c.primary, 0.10, 0.0,
                                      QStringLiteral("use-ai-hub-tokens-none"), c.text));
  } else {
    if (m_minted) l->addWidget(mintedPanel());
    if (!m_tokens.isEmpty()) {
      l->addWidget(use_ai_parts::text(t.text(tx::settingsUseAiActiveTokens), 12.5, 600, c.text, QStringLiteral("use-ai-hub-tokens-active")));
      for (const HubDeviceTokenInfo& token : m_tokens) l->addWidget(tokenRow(token));
    } else if (!m_minted && !m_loading) {
      l->addWidget(use_ai_parts::text(t.text(tx::settingsUseAiNoDeviceTokenYet), 12.5, 400, c.textMuted,
                                      QStringLiteral("use-ai-hub-tokens-empty")));
    }
    const QPointer<HubDeviceTokenBox> self(this);
    const QString label = m_minting ? t.text(tx::settingsUseAiCreating)
                          : m_tokens.isEmpty() ? t.text(tx::settingsUseAiCreateDeviceToken)
                                               : t.text(tx::settingsUseAiCreateNewReplaces);
    auto* create = new HalvixButton(label, [self] {
      if (self) fireAndForget(self->mint(), QStringLiteral("use_ai_provider.mint"));
    }, HalvixButtonVariant::primary, HalvixButtonSize::sm);
    create->setObjectName(QStringLiteral("use-ai-hub-token-create"));
    create->setLoading(m_minting);
    create->setEnabled(!m_minting);
    create->setIcon(use_ai_parts::buttonIcon(m_tokens.isEmpty() ? QStringLiteral("add") : QStringLiteral("autorenew"), 16, c.onPrimary));
    l->addWidget(create, 0, Qt::AlignLeft);
    if (!m_tokens.isEmpty())
      l->addWidget(use_ai_parts::text(t.text(tx::settingsUseAiCreateNewReplacesNote), 11.5, 400, c.textMuted,
                                      QStringLiteral("use-ai-hub-tokens-note")));
  }
  if (m_error)
    l->addWidget(use_ai_parts::notice(QString(), *m_error, c.alert, 0.08, 0.40, QStringLiteral("use-ai-hub-tokens-error"), c.text));
}
