/*
 * Draws one engine's card and starts its installs, downloads and model changes through
 * AiHostService. State flows one way: the host's status and job notifiers, the loaded-model query
 * and the card's own fields all end in rebuild(), which compares a text of everything shown and
 * then replaces only the pieces whose key has changed. Actions set m_busy, rebuild so that the
 * buttons come out disabled, and start a coroutine; the flag falls when the engine's job ends or,
 * with no job, when the call returns. Since the card can be destroyed during an await, callbacks
 * and coroutines reach it through a QPointer.
 */
#include "features/settings/presentation/engine/engine_control_section.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_button.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/message_format.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/while_shown.h"
#include "core/shared/utils/number_text.h"
#include "features/ai_host/domain/host_job_progress.h"
#include "features/ai_host/domain/model_meta.h"
#include "features/ai_host/services/ai_host_service.h"
#include "features/settings/presentation/engine/ai_host_text.h"
#include "features/settings/presentation/engine/provider_setup_help.h"
#include "features/settings/presentation/engine/test_model_dialog.h"
#include "l10n/keys/ai.h"
#include "l10n/keys/common.h"
#include "l10n/keys/local.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

// A rounded box of any size drawn from one small picture of its corners:
// filling and stroking an antialiased outline as large as a card costs a
// good share of a frame, copying four corners and filling a few rectangles
// almost nothing. The picture is made again when the colours or the pixel ratio change.
class RoundedBoxPainter {
public:
  // Each corner needs radius + 1 pixels, so the picture is 2 * radius + 2 wide: for the card's
  // radius 12 that is 26, with four corners of 13. The colours may be translucent, which is why
  // none of the parts drawn below overlap.
  void paint(QPainter& p, const QRect& box, const QColor& fill, const QColor& edge, int radius, qreal ratio) {
    const int side = 2 * radius + 2;
    // Too small for four whole corners, which would overlap, so the outline is drawn directly.
    if (box.width() < side || box.height() < side) {
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(edge, 1));
      p.setBrush(fill);
      // The half-pixel inset puts the middle of the one-pixel pen on pixel centres, so the line
      // fills whole pixels and stays inside the box.
      p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
      p.restore();
      return;
    }
    if (m_piece.isNull() || m_fill != fill || m_edge != edge || m_radius != radius || m_ratio != ratio) {
      m_fill = fill;
      m_edge = edge;
      m_radius = radius;
      m_ratio = ratio;
      // Made in device pixels: 26 at a ratio of 2 gives 52. The ratio is set before the painter
      // opens, so the drawing below can go on in logical units.
      m_piece = QPixmap(QSize(side, side) * ratio);
      m_piece.setDevicePixelRatio(ratio);
      m_piece.fill(Qt::transparent);
      QPainter q(&m_piece);
      q.setRenderHint(QPainter::Antialiasing);
      q.setPen(QPen(edge, 1));
      q.setBrush(fill);
      q.drawRoundedRect(QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    // The corners come from the picture; the straight edges and the inside
    // are solid runs.
    const int r = radius + 1;
    // The target of drawPixmap is in logical units but its source is in the picture's own pixels.
    // With radius 12 and ratio 2 the target is 13 wide and the source 26, so the right-hand
    // corners start at pixel 26.
    const int piece = qRound(r * ratio);
    const int x = box.x(), y = box.y(), w = box.width(), h = box.height();
    const auto corner = [&](int tx, int ty, int sx, int sy) {
      p.drawPixmap(QRect(tx, ty, r, r), m_piece, QRect(sx * piece, sy * piece, piece, piece));
    };
    corner(x, y, 0, 0);
    corner(x + w - r, y, 1, 0);
    corner(x, y + h - r, 0, 1);
    corner(x + w - r, y + h - r, 1, 1);
    // Four one-pixel edges between the corners, then the inside in three bands. For a box 40 high
    // with r = 13 the rows add up as 1 edge, 12 top band, 14 middle band, 12 bottom band and 1
    // edge; a band one pixel larger would show as a darker line with a translucent fill.
    p.fillRect(QRect(x + r, y, w - 2 * r, 1), edge);
    p.fillRect(QRect(x + r, y + h - 1, w - 2 * r, 1), edge);
    p.fillRect(QRect(x, y + r, 1, h - 2 * r), edge);
    p.fillRect(QRect(x + w - 1, y + r, 1, h - 2 * r), edge);
    p.fillRect(QRect(x + r, y + 1, w - 2 * r, r - 1), fill);
    p.fillRect(QRect(x + 1, y + r, w - 2, h - 2 * r), fill);
    p.fillRect(QRect(x + r, y + h - r, w - 2 * r, r - 1), fill);
  }

private:
  QPixmap m_piece;
  QColor m_fill;
  QColor m_edge;
  int m_radius = 0;
  qreal m_ratio = 0;
};

namespace {

// A rounded box tinted and bordered in one colour, painted without a style
// sheet (sheets make every widget below them slow to build).
class EcsBox final : public QWidget {
public:
  EcsBox(const QColor& fill, const QColor& edge, int radius) : m_fill(fill), m_edge(edge), m_radius(radius) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    m_box.paint(p, rect(), m_fill, m_edge, m_radius, devicePixelRatioF());
  }

private:
  QColor m_fill;
  QColor m_edge;
  int m_radius;
  RoundedBoxPainter m_box;
};

// Wraps a layout in a box tinted with the colour at 10 per cent and edged at 45 per cent, whatever
// alpha the colour came with. The box takes over the layout and its widgets; it has no parent
// itself until it is put into a layout.
QWidget* ecsBox(const QString& name, const QColor& tint, QLayout* content) {
  QColor fill = tint;
  fill.setAlphaF(0.10);
  QColor edge = tint;
  edge.setAlphaF(0.45);
  auto* box = new EcsBox(fill, edge, 10);
  box->setObjectName(name);
  box->setLayout(content);
  content->setContentsMargins(10, 8, 10, 8);
  return box;
}

QIcon ecsIcon(const char* name, const QColor& colour) {
  return QIcon(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/") + QLatin1String(name) + QStringLiteral(".svg"), 18,
                                 colour, 2.0));
}

// Tapping the card's head folds it.
class EcsHeader final : public QWidget {
public:
  explicit EcsHeader(std::function<void()> onTap) : m_onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release and only inside the header, so pressing and then dragging away cancels the
    // tap. The callback is called unchecked and must be set.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

// Opens strictly valid https addresses that name a host; anything else, such as an http address or
// a bare file path, is ignored without a message.
void ecsOpenUrl(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) return;
  (void)QDesktopServices::openUrl(url);
}

}  // namespace

// A suggestion without a tag is met by any tag of that model: "llama3.2" by "llama3.2:1b". The
// reverse does not hold, and the colon in the comparison keeps "phi3" from being met by "phi3.5".
bool engine_names::suggestionInstalled(const QString& suggestion, const QStringList& installed) {
  for (const QString& m : installed)
    if (m == suggestion || m.startsWith(suggestion + u':')) return true;
  return false;
}

// The active name may lack the tag the installed model carries: active "mistral" marks
// "mistral:7b" but not "mistral-nemo". An empty active name marks nothing.
bool engine_names::isActive(const QString& model, const std::optional<QString>& active) {
  return active && !active->isEmpty() && (model == *active || model.startsWith(*active + u':'));
}

// Compares in both directions, because either side may be the one without a tag: "gemma2" and
// "gemma2:2b" match whichever of them is listed as loaded.
bool engine_names::isLoaded(const QString& model, const QStringList& loaded) {
  for (const QString& l : loaded)
    if (l == model || l.startsWith(model + u':') || model.startsWith(l + u':')) return true;
  return false;
}

// The base address on this machine and the same with /v1 appended. A backend without a known port
// gets nothing, and apiCard() then leaves its card out.
std::optional<std::pair<QString, QString>> EngineControlSection::apiAddresses(const QString& backend) {
  int port = 0;
  if (backend == u"ollama") port = 11434;
  if (backend == u"lmstudio") port = 1234;
  if (backend == u"vllm") port = 8000;
  if (port == 0) return std::nullopt;
  const QString base = QStringLiteral("http://127.0.0.1:") + QString::number(port);
  return std::pair{base, base + QStringLiteral("/v1")};
}

QStringList EngineControlSection::ollamaSuggestions() {
  return {QStringLiteral("llama3.2"),      QStringLiteral("llama3.2:1b"),  QStringLiteral("llama3.1"),
          QStringLiteral("llama3.1:8b"),   QStringLiteral("qwen2.5"),      QStringLiteral("qwen2.5:14b"),
          QStringLiteral("qwen2.5-coder"), QStringLiteral("phi3"),         QStringLiteral("phi3.5"),
          QStringLiteral("mistral"),       QStringLiteral("mistral-nemo"), QStringLiteral("gemma2"),
          QStringLiteral("gemma2:2b"),     QStringLiteral("deepseek-r1"),  QStringLiteral("deepseek-r1:8b"),
          QStringLiteral("llava"),         QStringLiteral("codellama")};
}

// The list is part of shape(), so a different one gets past the early return in rebuild().
void EngineControlSection::setSuggestedModels(QStringList models) {
  if (models == m_o.suggestedModels) return;
  m_o.suggestedModels = std::move(models);
  rebuild();
}

EngineControlSection::EngineControlSection(EngineControlOptions options, QWidget* parent)
    : QFrame(parent), m_o(std::move(options)), m_expanded(m_o.initiallyExpanded),
      m_card(std::make_unique<RoundedBoxPainter>()) {
  // Set before anything else is built, because the names of the parts inside are made from this
  // one.
  setObjectName(QStringLiteral("engine-section-") + m_o.backend);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(10);
  m_header = new EcsHeader([this] { setExpanded(!m_expanded); });
  m_header->setObjectName(objectName() + QStringLiteral("-header"));
  column->addWidget(m_header);
  m_body = new QWidget;
  m_bodyLayout = new QVBoxLayout(m_body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  m_bodyLayout->setSpacing(10);
  column->addWidget(m_body);

  AiHostService& host = AiHostService::instance();
  // The card is the context object of both connections, so they end with it.
  connect(&host.status(), &ChangeNotifier::changed, this, [this] { rebuild(); });
  connect(&host.jobs(), &ChangeNotifier::changed, this, [this] { onJobs(); });
  if (m_o.backend == u"ollama") {
    // Asked once right away, without waiting for the card to be seen.
    refreshLoaded();
    // Which models are loaded is asked again while the card can be seen.
    WhileShown::attach(this, [this](bool shown) {
      // A hidden card asks nothing; the timer starts again the next time it is shown.
      if (!shown) {
        m_timer.cancel();
        return;
      }
      if (m_timer.isActive()) return;
      // The first showing skips the query because the constructor has just made one. Later
      // showings ask at once, as the answer may have aged while the card was hidden.
      if (m_everShown) refreshLoaded();
      m_everShown = true;
      m_timer = Clock::instance().startTimer(loadedRefresh, true, this, [this] { refreshLoaded(); });
    });
  }
  rebuild();
}

// Defined here and not in the header because m_card's unique_ptr needs the complete
// RoundedBoxPainter to delete it.
EngineControlSection::~EngineControlSection() = default;

// The colours are read at each paint, so the frame follows a theme change without a rebuild; the
// painter notices the new colours and makes its picture again.
void EngineControlSection::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const HalvixColors c = hv(this);
  m_card->paint(p, rect(), c.surface, c.border, 12, devicePixelRatioF());
}

void EngineControlSection::setExpanded(bool expanded) {
  if (m_expanded == expanded) return;
  m_expanded = expanded;
  rebuild();
}

// The card is passed to the coroutine as a parameter, which is copied into its frame; a capture
// would end with the temporary lambda.
void EngineControlSection::refreshLoaded() {
  const QPointer<EngineControlSection> self(this);
  fireAndForget(
      [](QPointer<EngineControlSection> s) -> QCoro::Task<> {
        const QStringList loaded = co_await AiHostService::instance().loadedModels();
        // The usual answer is the same list as before, and then nothing is rebuilt.
        if (!s || loaded == s->m_loaded) co_return;
        s->m_loaded = loaded;
        s->rebuild();
      }(self),
      QStringLiteral("engine_section.loaded"));
}

// Runs on a change of any engine's job. The m_busy test makes the end of this engine's job count
// once: the job stays in the map after it has ended, and later changes would otherwise register
// the host again.
void EngineControlSection::onJobs() {
  const AiHostService::JobMap& jobs = AiHostService::instance().jobs().value();
  if (jobs.contains(m_o.backend) && m_busy && jobs.value(m_o.backend).isTerminal()) {
    m_busy = false;
    const QString stage = jobs.value(m_o.backend).stage;
    // The other ways to end, such as an error or a cancelled install, free the buttons but bring
    // nothing new to register.
    if (stage == u"done" || stage == u"ready") {
      fireAndForget(AiHostService::instance().registerHost(), QStringLiteral("engine_section.register"));
      if (m_o.onChanged) m_o.onChanged();
    }
  }
  rebuild();
}

// One text of everything the card's content depends on. Whatever a piece comes to show must be
// added here as well, or rebuild() will return early and leave the old picture. Absent values keep
// their place as an empty text, and absent numbers as -1, so that two different states don't join
// to the same text. The typed model name is left out on purpose of typing: a key press then
// rebuilds nothing.
QString EngineControlSection::shape() const {
  AiHostService& host = AiHostService::instance();
  const AiHostStatus& st = host.status().value();
  const AiHostService::JobMap& jobs = host.jobs().value();
  QStringList parts{m_o.backend,
                    st.backends.contains(m_o.backend) ? QStringLiteral("serving") : QString(),
                    st.cliStatus.value(m_o.backend),
                    st.installedEngines.contains(m_o.backend) ? QStringLiteral("found") : QString(),
                    st.modelsByBackend.value(m_o.backend).join(u'\n'),
                    host.activeModelFor(m_o.backend).value_or(QString()),
                    st.loadedModels.join(u'\n'),
                    m_loaded.join(u'\n'),
                    m_busy ? QStringLiteral("busy") : QString(),
                    m_expanded ? QStringLiteral("open") : QString(),
                    m_selected.value_or(QString()),
                    m_o.suggestedModels.join(u'\n')};
  if (jobs.contains(m_o.backend)) {
    const HostJobProgress& j = jobs.value(m_o.backend);
    parts << j.stage << j.detail << QString::number(j.percent.value_or(-1)) << QString::number(j.doneBytes.value_or(-1))
          << QString::number(j.totalBytes.value_or(-1));
  }
  // The unit separator does not turn up in model names, so neighbouring parts cannot run together.
  return parts.join(u'\x1f');
}

// Language and two theme colours stand for the whole look. The text is part of the keys of the
// header and the pieces, so those made in another language or theme are not used again.
QString EngineControlSection::styleKey() const {
  const HalvixColors c = hv(this);
  return AppLocalizations::of(this).localeName() + u'|' + c.text.name(QColor::HexArgb) + u'|' +
         c.surface.name(QColor::HexArgb);
}

// Returns the widget kept under this key from the last pass, or builds one. The key must name
// every value that build reads, because a kept widget is not updated. build runs before this
// returns, so it may capture locals by reference, but the click handlers it creates may not.
QWidget* EngineControlSection::piece(const QString& key, const std::function<QWidget*()>& build) {
  const QString full = key + u'\x1e' + m_style;
  // A kept widget that has been destroyed elsewhere reads as null here and is built again.
  if (QPointer<QWidget> kept = m_pieces.value(full)) {
    m_keptPieces.insert(full, kept);
    return kept;
  }
  QWidget* made = build();
  // A build that returns null is not remembered and so is tried again on the next pass.
  if (made) m_keptPieces.insert(full, made);
  return made;
}

// Brings the card in line with the current state in four steps: leave if nothing shown has
// changed, renew the head if its key has, collect the body's pieces in order, then drop those no
// longer wanted and mend the layout.
void EngineControlSection::rebuild() {
  // A change elsewhere in the host's status leaves this card as it is.
  const QString now = shape();
  if (now == m_shape && m_built) return;
  m_shape = now;
  m_built = true;
  // Must be set before the first piece() call, which adds it to the key.
  m_style = styleKey();
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const AiHostStatus& st = AiHostService::instance().status().value();
  const bool serving = st.backends.contains(m_o.backend);
  const std::optional<QString> cli =
      st.cliStatus.contains(m_o.backend) ? std::optional<QString>(st.cliStatus.value(m_o.backend)) : std::nullopt;
  const bool detected = st.installedEngines.contains(m_o.backend);
  // Any one of the three signs is enough: the engine answers, its command-line tool has a status,
  // or it was found on the machine.
  const bool installed = serving || cli || detected;
  // Being logged in comes before running, and "installed" is what remains when neither holds.
  const QString badge = !installed           ? QString()
                        : cli == u"loggedin" ? t.text(tx::aiHostBadgeLoggedIn)
                        : serving            ? t.text(tx::aiHostBadgeRunning)
                                             : t.text(tx::aiHostBadgeInstalled);

  // Head: icon, title with its badge, subtitle; built again only when one of
  // them changes.
  const QString headerKey = badge + u'|' + (m_expanded ? u'1' : u'0') + u'|' + m_style;
  if (headerKey != m_headerKey) {
    m_headerKey = headerKey;
    // A widget takes only one layout, so the old one has to go before the new one is made.
    // Deleting a layout leaves its widgets alive, hence the second step for the labels.
    delete m_header->layout();
    qDeleteAll(m_header->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* head = new QHBoxLayout(m_header);
    head->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/ai.svg"), 22, installed ? c.success : c.accent));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    QLabel* title = aiHostTitle(m_o.title, c.text);
    title->setObjectName(objectName() + QStringLiteral("-title"));
    titleRow->addWidget(title);
    if (installed) {
      QLabel* b = aiHostText(badge, c.success, true, true);
      b->setObjectName(objectName() + QStringLiteral("-badge"));
      b->setWordWrap(false);
      b->setContentsMargins(6, 0, 6, 0);
      titleRow->addWidget(b);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(aiHostText(m_o.subtitle, c.textMuted, false, true));
    head->addLayout(texts, 1);
    auto* chevron = new QLabel;
    // The picture points right: a turn of 90 degrees clockwise points it down while folded, and 90
    // the other way points it up while open.
    chevron->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/chevron-right.svg"), 18, c.textMuted)
                           .transformed(QTransform().rotate(m_expanded ? -90 : 90)));
    head->addWidget(chevron, 0, Qt::AlignTop);
  }

  // The body is a column of pieces, each keyed by what it shows: a piece
  // whose key is unchanged stays as it is, so a status change builds only
  // what it changes and the rest of the card keeps its layout.
  m_body->setVisible(m_expanded);
  // Filled again by piece() during this pass. When the card is folded it stays empty, so the
  // pieces are dropped and built afresh on opening; the typed text and the chosen model survive in
  // their own fields.
  m_keptPieces.clear();
  QList<QWidget*> order;
  if (m_expanded) {
    if (m_o.isCli) {
      const QString key = QStringLiteral("cli|") + cli.value_or(QStringLiteral("-")) + (m_busy ? u'b' : u'-');
      order << piece(key, [this] { return cliBody(); });
    } else {
      order << engineBody();
    }
    const AiHostService::JobMap& jobs = AiHostService::instance().jobs().value();
    if (jobs.contains(m_o.backend)) {
      const HostJobProgress& j = jobs.value(m_o.backend);
      // Each step of progress changes this key, so a running download renews the job card alone
      // and leaves the model rows and the text field untouched.
      const QString key = QStringLiteral("job|") + j.stage + u'|' + j.detail + u'|' +
                          QString::number(j.percent.value_or(-1)) + u'|' + QString::number(j.doneBytes.value_or(-1)) +
                          u'|' + QString::number(j.totalBytes.value_or(-1));
      if (QWidget* job = piece(key, [this] { return jobCard(); })) order << job;
    }
  }
  for (auto it = m_pieces.cbegin(); it != m_pieces.cend(); ++it) {
    QWidget* gone = it.value();
    if (!gone || m_keptPieces.contains(it.key())) continue;
    // A piece leaves the layout and the card at once but is deleted later, because rebuild() can
    // be running inside the click of a button in that very piece, as when the install button calls
    // installAndRun().
    m_bodyLayout->removeWidget(gone);
    gone->hide();
    gone->setParent(nullptr);
    gone->deleteLater();
  }
  m_pieces = m_keptPieces;
  // With the same widgets already in the same order the layout is left alone, which spares the
  // card a new layout pass.
  bool inOrder = m_bodyLayout->count() == order.size();
  for (int i = 0; inOrder && i < order.size(); ++i) inOrder = m_bodyLayout->itemAt(i)->widget() == order.at(i);
  // Taking the items out deletes only the layout's entries. Adding the widgets again also gives
  // new pieces their parent.
  if (!inOrder) {
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) delete item;
    for (QWidget* w : std::as_const(order)) m_bodyLayout->addWidget(w);
  }
}

// The steps for getting the engine, shared by the engine and command-line bodies. The address is
// copied into the handler, which therefore doesn't need the card.
QWidget* EngineControlSection::setupHelp(bool detected) {
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* l = new QVBoxLayout;
  l->setSpacing(6);
  l->addWidget(aiHostText(t.text(tx::aiHostHowToSetUp), hv(this).text, true));
  const QString address = AiHostService::engineDownloadUrl(m_o.backend);
  ProviderSetupHelpOptions o;
  o.providerId = m_o.backend;
  o.detected = detected;
  o.onOpenDownload = [address] { ecsOpenUrl(address); };
  auto* help = new ProviderSetupHelp(std::move(o), this);
  help->setObjectName(objectName() + QStringLiteral("-help-steps"));
  l->addWidget(help);
  QWidget* box = ecsBox(objectName() + QStringLiteral("-help"), hv(this).info, l);
  return box;
}

// The body's pieces from top to bottom. An engine that isn't serving gets a warning if it was
// found, the help and the buttons; one that is serving gets the buttons, its addresses, its models
// and, for Ollama, the downloads.
QList<QWidget*> EngineControlSection::engineBody() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  AiHostService& host = AiHostService::instance();
  const AiHostStatus& st = host.status().value();
  const bool serving = st.backends.contains(m_o.backend);
  const bool detected = st.installedEngines.contains(m_o.backend);
  // Part of the key of each piece that has a button to lock: the enabled state is set when the
  // button is built, so a change of m_busy must build it again.
  const QString busy = m_busy ? QStringLiteral("busy") : QStringLiteral("idle");
  const QPointer<EngineControlSection> self(this);
  QList<QWidget*> out;

  if (detected && !serving) {
    out << piece(QStringLiteral("warning"), [&] {
      auto* row = new QHBoxLayout;
      auto* i = new QLabel;
      i->setPixmap(HalvixGlyphs::cachedSvg(QStringLiteral("assets/icons/info.svg"), 18, c.warning));
      row->addWidget(i, 0, Qt::AlignTop);
      row->addWidget(aiHostText(m_o.backend == u"lmstudio" ? t.text(tx::aiHostLmStudioNotServing, m_o.title)
                                                         : t.text(tx::aiHostInstalledNotServing, m_o.title),
                              c.text),
                     1);
      return ecsBox(objectName() + QStringLiteral("-warning"), c.warning, row);
    });
  }
  if (!serving)
    out << piece(QStringLiteral("help|") + (detected ? u'1' : u'0'), [this, detected] { return setupHelp(detected); });

  out << piece(QStringLiteral("buttons|") + (serving ? u'1' : u'0') + busy, [&] {
    auto* box = new QWidget;
    auto* buttons = new QHBoxLayout(box);
    buttons->setContentsMargins(0, 0, 0, 0);
    // While busy the button gets an empty handler in addition to being disabled. The handlers hold
    // the QPointer and not the references around them, as they outlive this method.
    auto guarded = [this](std::function<void()> f) -> std::function<void()> {
      if (m_busy) return {};
      return f;
    };
    // Stays null for a backend that is none of the three, which then has no main button.
    HalvixButton* main = nullptr;
    if (m_o.backend == u"ollama") {
      main = new HalvixButton(serving ? t.text(tx::aiHostDownloadModelBtn) : t.text(tx::aiHostInstallAndRun),
                              guarded([self] { if (self) self->installAndRun(); }));
      main->setIcon(ecsIcon("play", c.onPrimary));
    } else if (m_o.backend == u"lmstudio") {
      main = new HalvixButton(t.text(tx::aiHostHowToSetUp), guarded([self] { if (self) self->installEngine(); }),
                              HalvixButtonVariant::secondary);
      main->setIcon(ecsIcon("info", c.primary));
    } else if (m_o.backend == u"vllm") {
      main = new HalvixButton(serving ? t.text(tx::aiHostReinstall) : t.text(tx::aiHostInstall),
                              guarded([self] { if (self) self->installEngine(); }), HalvixButtonVariant::secondary);
      main->setIcon(ecsIcon("download", c.primary));
    }
    if (main) {
      main->setObjectName(objectName() + QStringLiteral("-main"));
      main->setEnabled(!m_busy);
      buttons->addWidget(main);
    }
    if (m_o.downloadUrl && !serving) {
      const QString address = *m_o.downloadUrl;
      auto* get = new HalvixButton(t.text(tx::aiHostGetApp), [address] { ecsOpenUrl(address); }, HalvixButtonVariant::secondary);
      get->setObjectName(objectName() + QStringLiteral("-get-app"));
      buttons->addWidget(get);
    }
    buttons->addStretch(1);
    return box;
  });

  // Addresses, models and downloads mean something only while the engine answers.
  if (!serving) return out;
  if (QWidget* api = piece(QStringLiteral("api"), [this] { return apiCard(); })) out << api;
  const QStringList models = st.modelsByBackend.value(m_o.backend);
  if (m_o.backend == u"ollama" || m_o.backend == u"lmstudio") {
    out << piece(QStringLiteral("models-title"), [&] { return aiHostText(t.text(tx::aiHostInstalledModels), c.text, true); });
    if (models.isEmpty()) {
      out << piece(QStringLiteral("no-models"), [&] {
        QLabel* none = aiHostText(m_o.backend == u"lmstudio" ? t.text(tx::aiHostLmStudioDownloadThere) : t.text(tx::aiHostNoModelsInstalled),
                                c.textMuted, false, true);
        none->setObjectName(objectName() + QStringLiteral("-no-models"));
        return none;
      });
    }
    const std::optional<QString> active = host.activeModelFor(m_o.backend);
    // Two sources are joined without repeats: the host's status and the card's own last query,
    // which may be the fresher one.
    QStringList loaded = st.loadedModels;
    for (const QString& m : m_loaded)
      if (!loaded.contains(m)) loaded << m;
    for (const QString& m : models) {
      const bool isActive = engine_names::isActive(m, active);
      const bool isLoaded = engine_names::isLoaded(m, loaded);
      // The marks keep rows apart by state. When "mistral" is loaded its key goes from
      // "row|mistral" to "row|mistral|l", so that row is built again and the others are kept.
      const QString key = QStringLiteral("row|") + m + (isActive ? QStringLiteral("|a") : QString()) +
                          (isLoaded ? QStringLiteral("|l") : QString());
      out << piece(key, [this, &m, isActive, isLoaded] { return modelRow(m, isActive, isLoaded); });
    }
  }
  if (m_o.backend == u"ollama") {
    out << piece(QStringLiteral("download-title"), [&] { return aiHostText(t.text(tx::aiHostDownloadModelBtn), c.text, true); });
    QStringList open;
    // Offers what is not there yet: with "llama3.2:1b" installed both "llama3.2" and "llama3.2:1b"
    // leave the list, while "llama3.1" stays.
    for (const QString& s : m_o.suggestedModels)
      if (!engine_names::suggestionInstalled(s, models)) open << s;
    // Once the chosen model is installed it is no longer on offer. This has to come before the
    // picker is keyed and built, since the picker looks up the choice's place in the list.
    if (m_selected && !open.contains(*m_selected)) m_selected.reset();
    out << piece(QStringLiteral("picker|") + open.join(u'\n') + u'|' + m_selected.value_or(QString()) + u'|' + busy,
                 [this, &open] { return downloadPicker(open); });
    out << piece(QStringLiteral("typed|") + busy, [&] {
      auto* box = new QWidget;
      auto* typedRow = new QHBoxLayout(box);
      typedRow->setContentsMargins(0, 0, 0, 0);
      // Starts from m_typed, because the field is replaced whenever the busy state changes and
      // would otherwise come back empty.
      auto* field = new QLineEdit(m_typed);
      field->setObjectName(objectName() + QStringLiteral("-typed"));
      field->setPlaceholderText(t.text(tx::aiHostOrTypeModelName));
      field->setToolTip(t.text(tx::aiHostModelHint));
      connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { m_typed = text; });
      typedRow->addWidget(field, 1);
      // The text is read at the click, not when the button is built, as typing doesn't rebuild
      // this piece.
      auto* go = new HalvixButton(t.text(tx::aiHostDownload), m_busy ? std::function<void()>{} : std::function<void()>([self] {
        if (self) self->pull(self->m_typed);
      }));
      go->setObjectName(objectName() + QStringLiteral("-typed-download"));
      go->setEnabled(!m_busy);
      typedRow->addWidget(go);
      return box;
    });
  }
  return out;
}

// A choice of the models not yet installed, or one line of text when none is left. The download
// button is live only with a choice made and nothing running.
QWidget* EngineControlSection::downloadPicker(const QStringList& notInstalled) {
  const AppLocalizations& t = AppLocalizations::of(this);
  if (notInstalled.isEmpty()) {
    QLabel* all = aiHostText(t.text(tx::aiHostAllInstalledTypeAnother), hv(this).textMuted, false, true);
    all->setObjectName(objectName() + QStringLiteral("-all-installed"));
    return all;
  }
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto* box = new QComboBox;
  box->setObjectName(objectName() + QStringLiteral("-picker"));
  box->setPlaceholderText(t.text(tx::aiHostChooseModelToDownload));
  for (const QString& name : notInstalled) {
    const ModelMeta meta = ModelMeta::forModel(name);
    // The model's id reads left to right and its size in the reader's
    // direction, each isolated: in Arabic the size would otherwise run into
    // the id and leave its unit behind.
    QString shown = MessageFormat::leftToRight(name);
    if (meta.ramMb) {
      // Megabytes become gigabytes rounded to one decimal: 4800 / 1024 is 4.6875, times 10 rounds
      // to 47, which gives 4.7.
      const QString size =
          t.text(tx::localAiMetaRamGb, NumberText::decimal(t.localeName(), std::lround(double(*meta.ramMb) / 1024.0 * 10) / 10.0, 1));
      shown += QStringLiteral("  ·  ") + QChar(0x2068) + size + QChar(0x2069);
    }
    // The plain name travels as the item's data; the visible text carries direction marks and the
    // size and can't be used as a model name.
    box->addItem(shown, name);
  }
  // An index of -1 shows the placeholder. It is set before the signal is connected below, so
  // building the picker does not count as a choice.
  box->setCurrentIndex(m_selected ? int(notInstalled.indexOf(*m_selected)) : -1);
  row->addWidget(box, 1);
  const QPointer<EngineControlSection> self(this);
  const bool canPull = !m_busy && m_selected.has_value();
  auto* go = new HalvixButton(t.text(tx::aiHostDownload), canPull ? std::function<void()>([self] {
    if (self && self->m_selected) self->pull(*self->m_selected);
  })
                                                          : std::function<void()>{});
  go->setObjectName(objectName() + QStringLiteral("-picker-download"));
  go->setIcon(ecsIcon("download", hv(this).onPrimary));
  go->setEnabled(canPull);
  connect(box, &QComboBox::currentIndexChanged, this, [this, box](int index) {
    m_selected = index >= 0 ? std::optional<QString>(box->itemData(index).toString()) : std::nullopt;
    // The choice is part of the picker's key, so the rebuild replaces this very combo box. Queuing
    // it lets the box finish its own signal first.
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
  });
  row->addWidget(go);
  return w;
}

// One installed model with its radio button, memory need, and test and load buttons. The badge
// follows isLoaded, while the radio mark and the load button's direction follow isActive, so a
// model can be in memory without being the active one.
QWidget* EngineControlSection::modelRow(const QString& model, bool isActive, bool isLoaded) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* row = new QHBoxLayout;
  const QPointer<EngineControlSection> self(this);
  auto* radio = new HalvixButton(isActive ? QStringLiteral("◉") : QStringLiteral("○"),
                                 [self, model] { if (self) self->activate(model); }, HalvixButtonVariant::ghost,
                                 HalvixButtonSize::sm);
  radio->setObjectName(objectName() + QStringLiteral("-radio-") + model);
  row->addWidget(radio);
  auto* names = new QVBoxLayout;
  QLabel* name = aiHostText(model, c.text, isActive);
  name->setWordWrap(false);
  names->addWidget(name);
  const ModelMeta meta = ModelMeta::forModel(model);
  if (meta.ramMb) {
    // One short line: a wrapping label would be measured again at every
    // layout of the card, for each of its rows.
    QLabel* ram = aiHostText(t.text(tx::localAiMetaRamMb, NumberText::decimal(t.localeName(), double(*meta.ramMb), 0)),
                             c.textMuted, false, true);
    ram->setWordWrap(false);
    names->addWidget(ram);
  }
  row->addLayout(names, 1);
  if (isLoaded) {
    QLabel* badge = aiHostText(t.text(tx::aiHostLoadedBadge), c.success, true, true);
    badge->setWordWrap(false);
    badge->setObjectName(objectName() + QStringLiteral("-loaded-") + model);
    row->addWidget(badge);
  }
  const QString backend = m_o.backend;
  const QString title = m_o.title;
  // Copies the strings, because the row may be replaced while its dialog is open; the dialog gets
  // the card only if it still exists.
  auto* test = new HalvixButton(t.text(tx::aiHostTest), [self, backend, title, model] {
    if (!self) return;
    fireAndForget(TestModelDialog::show(self, backend, title, model, QString(), true),
                  QStringLiteral("engine_section.test"));
  }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  test->setObjectName(objectName() + QStringLiteral("-test-") + model);
  row->addWidget(test);
  auto* load = new HalvixButton(isActive ? t.text(tx::aiHostUnload) : t.text(tx::aiHostLoad),
                                [self, model, isActive] { if (self) self->setLoaded(model, !isActive); },
                                isActive ? HalvixButtonVariant::danger : HalvixButtonVariant::ghost, HalvixButtonSize::sm);
  load->setObjectName(objectName() + QStringLiteral("-load-") + model);
  row->addWidget(load);
  if (m_o.backend == u"ollama") {
    auto* del = new HalvixButton(QString(), [self, model] { if (self) self->remove(model); }, HalvixButtonVariant::ghost,
                                 HalvixButtonSize::sm);
    del->setIcon(ecsIcon("trash", c.alert));
    del->setObjectName(objectName() + QStringLiteral("-delete-") + model);
    row->addWidget(del);
  }
  // Colons and dots become underscores in the box's name, so "llama3.2:1b" ends in "llama3_2_1b".
  // The buttons' names above keep the model's name as it is.
  return ecsBox(objectName() + QStringLiteral("-model-") + QString(model).replace(u':', u'_').replace(u'.', u'_'),
                isActive ? c.accent : c.border, row);
}

QWidget* EngineControlSection::apiCard() {
  const auto addresses = apiAddresses(m_o.backend);
  if (!addresses) return nullptr;
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  auto* l = new QVBoxLayout;
  l->addWidget(aiHostText(t.text(tx::aiHostConnectToEngine), c.text, true));
  const QPointer<EngineControlSection> self(this);
  // Used only within this method, so it may capture by reference; the copy button's handler
  // outlives it and therefore holds its own address and QPointer.
  auto line = [&](const QString& label, const QString& address, const char* id) {
    auto* row = new QHBoxLayout;
    QLabel* name = aiHostText(label, c.textMuted, false, true);
    // The same width in both rows lines the two addresses up.
    name->setFixedWidth(64);
    row->addWidget(name);
    auto* value = new QLabel(address);
    value->setObjectName(objectName() + QStringLiteral("-api-") + QLatin1String(id));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    value->setFont(mono);
    row->addWidget(value, 1);
    auto* copy = new HalvixButton(QString(), [self, address] {
      if (!self) return;
      QApplication::clipboard()->setText(address);
      self->snack(AppLocalizations::of(self).text(tx::aiHostCopied, address));
    }, HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    copy->setIcon(ecsIcon("app-window", c.primary));
    copy->setObjectName(objectName() + QStringLiteral("-copy-") + QLatin1String(id));
    row->addWidget(copy);
    l->addLayout(row);
  };
  // The two row names are the protocols' own names in every language.
  line(QStringLiteral("API URL"), addresses->first, "url");
  line(QStringLiteral("OpenAI"), addresses->second, "openai");
  const QString note = m_o.backend == u"ollama"   ? t.text(tx::aiHostApiNoteOllama)
                       : m_o.backend == u"lmstudio" ? t.text(tx::aiHostApiNoteLmStudio)
                                                    : t.text(tx::aiHostApiNoteVllm);
  l->addWidget(aiHostText(note, c.textMuted, false, true));
  return ecsBox(objectName() + QStringLiteral("-api"), c.primary, l);
}

// The body for a command-line engine. A status other than "installed" or "loggedin", or none,
// counts as not installed. The help stays until the user is logged in, since signing in is still a
// step to take.
QWidget* EngineControlSection::cliBody() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  const AiHostStatus& st = AiHostService::instance().status().value();
  const QString cli = st.cliStatus.value(m_o.backend);
  const bool loggedIn = cli == u"loggedin";
  const bool installed = cli == u"installed" || loggedIn;
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(aiHostText(t.text(tx::aiHostCliRunsHere), c.textMuted, false, true));
  if (!loggedIn) l->addWidget(setupHelp(installed));
  auto* buttons = new QHBoxLayout;
  const QPointer<EngineControlSection> self(this);
  auto* main = new HalvixButton(!installed ? t.text(tx::aiHostInstall) : loggedIn ? t.text(tx::aiHostReconnect) : t.text(tx::aiHostLogIn),
                                m_busy ? std::function<void()>{} : std::function<void()>([self] {
                                  if (self) self->connectCli();
                                }));
  main->setObjectName(objectName() + QStringLiteral("-main"));
  main->setEnabled(!m_busy);
  buttons->addWidget(main);
  if (m_o.downloadUrl && !installed) {
    const QString address = *m_o.downloadUrl;
    auto* get = new HalvixButton(t.text(tx::aiHostGetCli), [address] { ecsOpenUrl(address); }, HalvixButtonVariant::secondary);
    get->setObjectName(objectName() + QStringLiteral("-get-cli"));
    buttons->addWidget(get);
  }
  buttons->addStretch(1);
  l->addLayout(buttons);
  if (loggedIn) {
    QLabel* ok = aiHostText(QStringLiteral("✓ ") + t.text(tx::aiHostCliConnected, m_o.title), c.success);
    ok->setObjectName(objectName() + QStringLiteral("-connected"));
    l->addWidget(ok);
  }
  return w;
}

// The engine's job as a box: a title and tint by stage, then progress and detail. It returns null
// without a job, and piece() then adds nothing.
QWidget* EngineControlSection::jobCard() {
  const AiHostService::JobMap& jobs = AiHostService::instance().jobs().value();
  if (!jobs.contains(m_o.backend)) return nullptr;
  const HostJobProgress job = jobs.value(m_o.backend);
  const AppLocalizations& t = AppLocalizations::of(this);
  const HalvixColors c = hv(this);
  QString title;
  QColor tint = c.primary;
  if (job.stage == u"error") {
    title = t.text(tx::aiHostJobCouldntFinish, m_o.title);
    tint = c.alert;
  } else if (job.stage == u"manual") {
    title = t.text(tx::aiHostJobNeedsManual, m_o.title);
    tint = c.warning;
  } else if (job.stage == u"declined") {
    title = t.text(tx::aiHostJobDeclined, m_o.title);
    tint = c.warning;
  } else if (job.stage == u"cancelled") {
    title = t.text(tx::aiHostJobInstallCancelled, m_o.title);
    tint = c.warning;
  } else if (job.stage == u"done" || job.stage == u"ready") {
    title = t.text(tx::aiHostJobReady, m_o.title);
    tint = c.success;
  } else if (job.stage == u"pulling") {
    title = t.text(tx::aiHostDownloadingModel);
  } else if (job.stage == u"login") {
    // Signing in and downloading keep the primary tint, like any stage not named here, which is
    // shown as installing.
    title = t.text(tx::aiHostSigningIn, m_o.title);
  } else {
    title = t.text(tx::aiHostInstalling, m_o.title);
  }
  auto* l = new QVBoxLayout;
  auto* head = new QHBoxLayout;
  QLabel* titleLabel = aiHostText(title, c.text, true);
  titleLabel->setObjectName(objectName() + QStringLiteral("-job-title"));
  head->addWidget(titleLabel, 1);
  const QString backend = m_o.backend;
  // The job stays in the host's map after it has ended, and this button clears it. Its handler
  // needs just the backend's name and not the card.
  if (job.isTerminal()) {
    auto* close = new HalvixButton(t.text(tx::commonClose), [backend] { AiHostService::instance().clearLocalJob(backend); },
                                   HalvixButtonVariant::ghost, HalvixButtonSize::sm);
    close->setObjectName(objectName() + QStringLiteral("-job-close"));
    head->addWidget(close);
  }
  l->addLayout(head);
  if (job.isRunning()) {
    // Tests whether a fraction is known and not its size, so a known 0.0 draws an empty bar, while
    // an unknown one gets the spinner.
    if (const std::optional<double> fraction = job.fraction()) {
      auto* bar = new HalvixProgressBar(*fraction, QString());
      bar->setObjectName(objectName() + QStringLiteral("-job-bar"));
      l->addWidget(bar);
    } else {
      auto* spinner = new HalvixSpinner(18);
      spinner->setObjectName(objectName() + QStringLiteral("-job-spinner"));
      l->addWidget(spinner);
    }
  }
  QString detail = job.detail;
  // The job's own words come first, then the byte count, then a general "working" text while it
  // runs. An ended job with neither shows no detail line.
  if (detail.isEmpty()) detail = job.bytesLabelL10n(t);
  if (detail.isEmpty() && job.isRunning()) detail = t.text(tx::aiHostWorking);
  if (!detail.isEmpty()) {
    QLabel* d = aiHostText(detail, c.textMuted, false, true);
    d->setObjectName(objectName() + QStringLiteral("-job-detail"));
    // Room for three lines and a little more: with a line spacing of 15 that is 49 pixels. Longer
    // output is cut off and can't stretch the card.
    d->setMaximumHeight(d->fontMetrics().lineSpacing() * 3 + 4);
    l->addWidget(d);
  }
  if (backend == u"vllm" && job.isRunning()) {
    auto* cancel = new HalvixButton(t.text(tx::aiHostCancelInstall), [] {
      fireAndForget(AiHostService::instance().cancelVllmInstall(), QStringLiteral("engine_section.cancel"));
    }, HalvixButtonVariant::danger, HalvixButtonSize::sm);
    cancel->setObjectName(objectName() + QStringLiteral("-job-cancel"));
    l->addWidget(cancel, 0, Qt::AlignLeading);
  }
  return ecsBox(objectName() + QStringLiteral("-job"), tint, l);
}

// Sets the flag before rebuilding, so that the buttons are built disabled. onJobs() clears it when
// the job reaches an end.
void EngineControlSection::installAndRun() {
  m_busy = true;
  rebuild();
  // The busy flag ends with the engine's job.
  fireAndForget(AiHostService::instance().installAndRunLocal(m_o.backend), QStringLiteral("engine_section.install_run"));
}

void EngineControlSection::installEngine() {
  m_busy = true;
  rebuild();
  const QPointer<EngineControlSection> self(this);
  fireAndForget(
      [](QPointer<EngineControlSection> s, QString backend) -> QCoro::Task<> {
        (void)co_await AiHostService::instance().installBackendLocal(backend);
        // If the backend has a job, onJobs() has ended the busy state or will do so. With no job
        // nothing else would, so the flag is cleared here and the host registered as after a
        // finished job.
        if (!s || AiHostService::instance().jobs().value().contains(backend)) co_return;
        s->m_busy = false;
        fireAndForget(AiHostService::instance().registerHost(), QStringLiteral("engine_section.register"));
        if (s->m_o.onChanged) s->m_o.onChanged();
        s->rebuild();
      }(self, m_o.backend),
      QStringLiteral("engine_section.install"));
}

// One button for two steps: a tool with a known status is signed in, otherwise it is installed
// first. The busy flag ends as in installEngine().
void EngineControlSection::connectCli() {
  m_busy = true;
  rebuild();
  const QPointer<EngineControlSection> self(this);
  fireAndForget(
      [](QPointer<EngineControlSection> s, QString backend) -> QCoro::Task<> {
        AiHostService& host = AiHostService::instance();
        if (host.status().value().cliStatus.contains(backend))
          co_await host.loginCliLocal(backend);
        else
          (void)co_await host.installBackendLocal(backend);
        if (!s || host.jobs().value().contains(backend)) co_return;
        s->m_busy = false;
        fireAndForget(host.registerHost(), QStringLiteral("engine_section.register"));
        if (s->m_o.onChanged) s->m_o.onChanged();
        s->rebuild();
      }(self, m_o.backend),
      QStringLiteral("engine_section.cli"));
}

void EngineControlSection::pull(const QString& name) {
  // A copy, and made before rebuild() for a reason: name may refer to the text inside m_selected,
  // which engineBody() can reset during the rebuild.
  const QString model = name.trimmed();
  // Leaves before the flag is set; with no download started, no job would come to clear it.
  if (model.isEmpty()) return;
  m_busy = true;
  rebuild();
  fireAndForget(AiHostService::instance().pullModelLocal(m_o.backend, model), QStringLiteral("engine_section.pull"));
}

// Loads or unloads a model and reports it. The name is passed to the coroutine by value, as the
// row it came from may be gone before the answer.
void EngineControlSection::setLoaded(const QString& model, bool on) {
  const QPointer<EngineControlSection> self(this);
  fireAndForget(
      [](QPointer<EngineControlSection> s, QString backend, QString m, bool load) -> QCoro::Task<> {
        co_await AiHostService::instance().setActiveModelLocal(backend, m, load);
        // The host's change is already made at this point; a closed card only means there is
        // nobody to tell.
        if (!s) co_return;
        if (s->m_o.onChanged) s->m_o.onChanged();
        const AppLocalizations& t = AppLocalizations::of(s);
        s->snack(load ? t.text(tx::aiHostLoadedIntoMemory, m) : t.text(tx::aiHostUnloadedFromMemory, m));
        s->rebuild();
      }(self, m_o.backend, model, on),
      QStringLiteral("engine_section.load"));
}

// The radio button's action: the same host call as loading in setLoaded(), with a message that the
// model is now the one being served.
void EngineControlSection::activate(const QString& model) {
  const QPointer<EngineControlSection> self(this);
  fireAndForget(
      [](QPointer<EngineControlSection> s, QString backend, QString m) -> QCoro::Task<> {
        co_await AiHostService::instance().setActiveModelLocal(backend, m, true);
        if (!s) co_return;
        if (s->m_o.onChanged) s->m_o.onChanged();
        s->snack(AppLocalizations::of(s).text(tx::aiHostNowServing, m));
        s->rebuild();
      }(self, m_o.backend, model),
      QStringLiteral("engine_section.activate"));
}

void EngineControlSection::remove(const QString& model) {
  const QPointer<EngineControlSection> self(this);
  fireAndForget(
      [](QPointer<EngineControlSection> s, QString backend, QString m) -> QCoro::Task<> {
        co_await AiHostService::instance().removeModelLocal(backend, m);
        // The host is registered again even if the card has gone, since the list of models has
        // changed either way. The row itself goes when a status change drops the model from the
        // list.
        fireAndForget(AiHostService::instance().registerHost(), QStringLiteral("engine_section.register"));
        if (s && s->m_o.onChanged) s->m_o.onChanged();
      }(self, m_o.backend, model),
      QStringLiteral("engine_section.remove"));
}

// Work that ends while the card is out of sight passes without a message.
void EngineControlSection::snack(const QString& text) {
  if (isVisible()) HalvixSnackbar::show(this, text);
}
