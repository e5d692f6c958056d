/*
 * Edits one MCP server from a set of plain members, and redraws the whole form from them whenever
 * the authentication kind, the approval, the saving state or the error changes. Each text field
 * writes its edits straight back to its member, so a redraw loses nothing that was typed. Saving
 * takes a copy of the values, sends them as a create or an update, and then either closes the
 * sheet with true or brings the form back with the failure text.
 */
#include "features/settings/presentation/screens/user_mcp_server_editor.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_inputs.h"
#include "core/observability/app_errors.h"
#include "core/runtime/async.h"
#include "features/settings/presentation/controller/user_mcp_servers_controller.h"
#include "features/settings/presentation/widgets/ai_access_parts.h"
#include "l10n/keys/mcp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace {

// Returns a field without a parent; the layout it is added to adopts it. The callback is installed
// after setText(), so filling in the starting value does not count as an edit.
HalvixTextField* editorField(const QString& name, const QString& label, const std::optional<QString>& hint,
                             const QString& value, std::function<void(const QString&)> onChanged,
                             const std::optional<QString>& caption = std::nullopt, bool secret = false) {
  HalvixTextFieldOptions options;
  options.label = label;
  options.hint = hint;
  options.caption = caption;
  options.obscure = secret;
  // A token is not a word, so correction and suggestions are turned off to keep it exactly as
  // typed.
  if (secret) {
    options.autocorrect = false;
    options.enableSuggestions = false;
  }
  auto* field = new HalvixTextField(options);
  field->setObjectName(name);
  field->setText(value);
  field->setOnChanged(std::move(onChanged));
  return field;
}

}  // namespace

UserMcpServerEditor::UserMcpServerEditor(std::optional<UserMcpServer> server, std::function<void(bool)> close,
                                         QWidget* parent)
    : QWidget(parent), m_server(std::move(server)), m_close(std::move(close)) {
  setObjectName(QStringLiteral("mcp-server-editor"));
  if (m_server) {
    m_name = m_server->name;
    m_url = m_server->url;
    m_prefix = m_server->toolPrefix;
    m_headerName = m_server->authHeaderName.value_or(QString());
    m_auth = m_server->authKind;
    m_approval = m_server->approvalPolicy;
  }
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  build();
}

// Body for a new server. Name, URL, prefix and header name are trimmed, while the secret goes out
// as typed: " Lab " becomes "Lab", but spaces around a secret stay.
UserMcpServerDraft UserMcpServerEditor::draft() const {
  UserMcpServerDraft d;
  d.name = m_name.trimmed();
  d.url = m_url.trimmed();
  d.toolPrefix = m_prefix.trimmed();
  d.authKind = m_auth;
  // A header name goes out only with the header kind.
  if (m_auth == McpAuthKind::header) d.authHeaderName = m_headerName.trimmed();
  // m_secret may still hold text typed under another kind, because switching kinds hides the field
  // without clearing it. With the none kind it is left out here.
  d.secret = m_auth == McpAuthKind::none ? QString() : m_secret;
  d.approvalPolicy = m_approval;
  return d;
}

// Body for an existing server. It carries no tool prefix, which build() offers for new servers
// only, and it leaves the secret unset when nothing was typed instead of sending an empty string.
UserMcpServerChange UserMcpServerEditor::change() const {
  UserMcpServerChange c;
  c.name = m_name.trimmed();
  c.url = m_url.trimmed();
  c.authKind = m_auth;
  if (m_auth == McpAuthKind::header) c.authHeaderName = m_headerName.trimmed();
  if (!m_secret.isEmpty()) c.secret = m_secret;
  c.approvalPolicy = m_approval;
  return c;
}

void UserMcpServerEditor::build() {
  const HalvixColors c = hv(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  // The old form is deleted only when control returns to the event loop, so it is hidden at once;
  // otherwise both forms would show until then.
  if (m_form) {
    m_form->hide();
    m_form->deleteLater();
  }
  m_form = new QWidget(this);
  auto* column = new QVBoxLayout(m_form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* title = AiAccessParts::text(isNew() ? t.text(tx::mcpSrvNewTitle) : t.text(tx::mcpSrvEditTitle, m_server->name), c.text, 17, 700, m_form);
  title->setObjectName(QStringLiteral("mcp-editor-title"));
  column->addWidget(title);
  column->addWidget(editorField(QStringLiteral("mcp-editor-name"), t.text(tx::mcpSrvName), t.text(tx::mcpSrvNameHint), m_name,
                                [this](const QString& v) { m_name = v; }));
  auto* url = editorField(QStringLiteral("mcp-editor-url"), t.text(tx::mcpSrvUrl), QStringLiteral("https://lab.example.com/mcp"), m_url,
                          [this](const QString& v) { m_url = v; });
  column->addWidget(url);
  if (isNew())
    column->addWidget(editorField(QStringLiteral("mcp-editor-prefix"), t.text(tx::mcpSrvPrefix), std::nullopt, m_prefix,
                                  [this](const QString& v) { m_prefix = v; }, t.text(tx::mcpSrvPrefixHelp)));
  column->addWidget(AiAccessParts::text(t.text(tx::mcpSrvAuth), c.textMuted, 12, 600, m_form));
  // The control works with string keys, so McpWire turns the enum into a key here and the callback
  // turns the chosen key back.
  auto* auth = new HalvixSegmented(
      McpWire::of(m_auth),
      {{McpWire::of(McpAuthKind::none), t.text(tx::mcpSrvAuthNone)},
       {McpWire::of(McpAuthKind::bearer), t.text(tx::mcpSrvAuthBearer)},
       {McpWire::of(McpAuthKind::header), t.text(tx::mcpSrvAuthHeader)}},
      [this](const QString& key) {
        m_auth = McpWire::authKindFrom(key);
        // This callback runs inside the control that build() replaces, so the redraw is queued
        // until the handler has returned. With this as the context object, the call is dropped if
        // the editor is destroyed first.
        QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
      });
  auth->setObjectName(QStringLiteral("mcp-editor-auth"));
  column->addWidget(auth);
  // The kind decides which fields follow: none shows neither, bearer shows the secret, header
  // shows the header name and the secret. Hidden values stay in their members and reappear when
  // the kind is switched back.
  if (m_auth == McpAuthKind::header)
    column->addWidget(editorField(QStringLiteral("mcp-editor-header"), t.text(tx::mcpSrvHeaderName), t.text(tx::mcpSrvHeaderNameHint),
                                  m_headerName, [this](const QString& v) { m_headerName = v; }));
  if (m_auth != McpAuthKind::none) {
    // m_server is read only after isNew() has ruled out an empty optional. An existing server gets
    // one of two texts, depending on whether it already has a stored secret.
    const QString help = isNew()               ? t.text(tx::mcpSrvSecretHelpNew)
                         : m_server->hasSecret ? t.text(tx::mcpSrvSecretHelpKeep)
                                               : t.text(tx::mcpSrvSecretHelpNone);
    column->addWidget(editorField(QStringLiteral("mcp-editor-secret"), isNew() ? t.text(tx::mcpSrvSecret) : t.text(tx::mcpSrvSecretNew),
                                  std::nullopt, m_secret, [this](const QString& v) { m_secret = v; }, help, true));
  }
  column->addWidget(AiAccessParts::text(t.text(tx::mcpSrvApproval), c.textMuted, 12, 600, m_form));
  auto* approval = new HalvixSegmented(
      McpWire::of(m_approval),
      {{McpWire::of(McpApproval::always), t.text(tx::mcpSrvApprovalEvery)},
       {McpWire::of(McpApproval::writes), t.text(tx::mcpSrvApprovalChanges)},
       {McpWire::of(McpApproval::never), t.text(tx::mcpSrvApprovalNeverShort)}},
      [this](const QString& key) {
        m_approval = McpWire::approvalFrom(key);
        QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
      });
  approval->setObjectName(QStringLiteral("mcp-editor-approval"));
  column->addWidget(approval);
  if (m_error) {
    auto* error = AiAccessParts::text(*m_error, c.alert, 12, 400, m_form);
    error->setObjectName(QStringLiteral("mcp-editor-error"));
    column->addWidget(error);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // During a save both buttons get an empty function, so neither cancel nor save has an action
  // until the form is redrawn.
  auto* cancel = new HalvixButton(t.text(tx::mcpSrvCancel), m_saving ? std::function<void()>() : [this] {
    if (m_close) m_close(false);
  }, HalvixButtonVariant::ghost, HalvixButtonSize::md, m_form);
  cancel->setObjectName(QStringLiteral("mcp-editor-cancel"));
  buttons->addWidget(cancel);
  auto* save = new HalvixButton(m_saving ? t.text(tx::mcpSrvSaving) : isNew() ? t.text(tx::mcpSrvConnect) : t.text(tx::mcpSrvSave),
                                m_saving ? std::function<void()>() : [this] { this->save(); }, HalvixButtonVariant::primary,
                                HalvixButtonSize::md, m_form);
  save->setObjectName(QStringLiteral("mcp-editor-save"));
  buttons->addWidget(save);
  column->addLayout(buttons);
  m_column->addWidget(m_form);
}

// m_saving is set before the queued redraw, so a second press that arrives while the old button is
// still on screen returns at the guard.
void UserMcpServerEditor::save() {
  if (m_saving) return;
  m_saving = true;
  m_error.reset();
  QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
  QPointer<UserMcpServerEditor> self(this);
  // The lambda captures nothing and takes its data as parameters, which live in the coroutine's
  // frame; captures would die with the temporary lambda at the first suspension. draft() and
  // change() are both evaluated now, so later typing does not alter the request, and the id
  // decides which one is sent.
  fireAndForget(
      [](QPointer<UserMcpServerEditor> editor, std::optional<QString> id, UserMcpServerDraft draft,
         UserMcpServerChange change) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
          if (id)
            co_await UserMcpServersApi::update(*id, change);
          else
            co_await UserMcpServersApi::create(draft);
        } catch (...) {
          AppErrors::reportCaught(QStringLiteral("mcp_servers.save"));
          // The exception is turned into text inside the handler, because std::current_exception()
          // has nothing to return once the handler is left.
          failure = UserMcpServersController::failureText(std::current_exception());
        }
        // The sheet may have been closed during the wait. The request has run its course by then,
        // and a failure has already been reported above.
        if (!editor) co_return;
        if (!failure) {
          // Closing may destroy the editor, so nothing touches it afterwards. m_saving stays true,
          // which keeps save() blocked while the sheet goes away.
          if (editor->m_close) editor->m_close(true);
          co_return;
        }
        // The flag is cleared before build() so the new buttons have their actions again. The
        // typed values, the secret included, are still in the members for another try.
        editor->m_saving = false;
        editor->m_error = failure;
        editor->build();
      }(self, m_server ? std::optional<QString>(m_server->id) : std::nullopt, draft(), change()),
      QStringLiteral("mcp_servers.save"));
}
