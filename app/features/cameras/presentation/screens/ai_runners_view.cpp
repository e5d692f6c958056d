/*
 * Lists the user's detector models as pressable cards and opens a model's page when its card is
 * pressed. The view keeps no models of its own: each change signal from its AiRunnersState leads
 * to refresh(), which reads the state again and shows a spinner, the cards or a note that there
 * are none. A press goes through openModelDetail(), which hands the model, the set of unavailable
 * cameras and the ports to a new page on the enclosing Navigator.
 */
#include "features/cameras/presentation/screens/ai_runners_view.h"

#include "core/design_system/halvix_context.h"
#include "core/design_system/widgets/halvix_feedback.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_pressable.h"
#include "core/i18n/app_localization_scope.h"
#include "core/runtime/async.h"
#include "core/shared/navigation/navigator.h"
#include "features/cameras/presentation/screens/ai_model_detail_screen.h"
#include "l10n/keys/cameras.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The colours and the layout direction are read from `parent`, so it must not be null; it also
// owns the card.
QWidget* aiRunnersCard(const AiModelDto& model, const AppLocalizations& t, QWidget* parent,
                       std::function<void()> open) {
  auto* card = new HalvixPressable(QAccessible::Button, parent);
  card->setObjectName(QStringLiteral("ai-model-card-") + model.id);
  card->setName(model.modelName);
  card->setOnActivate(std::move(open));
  card->setAutoFillBackground(true);
  QPalette pal = card->palette();
  pal.setColor(QPalette::Window, hv(parent).surface);
  card->setPalette(pal);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(12);
  auto* icon = new QLabel(card);
  icon->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::memory, 36, hv(parent).primary, card->devicePixelRatioF()));
  row->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QLabel(model.modelName, card);
  // Plain text, because a QLabel otherwise guesses the format and would render a model name that
  // looks like markup.
  title->setTextFormat(Qt::PlainText);
  QFont tf = title->font();
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  texts->addWidget(title);
  // A missing version and an empty one end up alike: both show the "no version" text.
  const QString version = model.version.value_or(QString());
  auto* second = new QLabel(version.isEmpty() ? t.text(tx::camerasNoVersion) : version, card);
  second->setTextFormat(Qt::PlainText);
  QPalette sp = second->palette();
  sp.setColor(QPalette::WindowText, hv(parent).textMuted);
  second->setPalette(sp);
  texts->addWidget(second);
  row->addLayout(texts, 1);
  auto* chevron = new QLabel(card);
  chevron->setPixmap(HalvixGlyphs::pixmap(HalvixGlyph::chevronRight, 20, hv(parent).textMuted,
                                          card->devicePixelRatioF(), parent->layoutDirection()));
  row->addWidget(chevron);
  return card;
}

}  // namespace

AiRunnersView::AiRunnersView(const QSet<QString>& unavailableCameraIds, AiModelDetailPorts detailPorts,
                             QWidget* parent)
    : QWidget(parent), m_state(new AiRunnersState(unavailableCameraIds, this)), m_detailPorts(std::move(detailPorts)) {
  setObjectName(QStringLiteral("cameras-ai-runners"));
  // The order of the three addWidget() calls is a contract with refresh(), which picks pages by
  // number: 0 spinner, 1 cards, 2 empty note.
  m_stack = new QStackedLayout(this);
  auto* spinnerBox = new QWidget(this);
  auto* sb = new QVBoxLayout(spinnerBox);
  m_spinner = new HalvixSpinner(28, spinnerBox);
  m_spinner->setFixedSize(28, 28);
  m_spinner->setObjectName(QStringLiteral("ai-runners-spinner"));
  sb->addWidget(m_spinner, 0, Qt::AlignCenter);
  m_stack->addWidget(spinnerBox);

  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("ai-runners-list"));
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_list = new QWidget(m_scroll);
  m_listLayout = new QVBoxLayout(m_list);
  m_listLayout->setContentsMargins(8, 8, 8, 8);
  m_listLayout->setSpacing(8);
  m_scroll->setWidget(m_list);
  m_stack->addWidget(m_scroll);

  m_empty = new QLabel(this);
  m_empty->setObjectName(QStringLiteral("ai-runners-empty"));
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->setWordWrap(true);
  m_stack->addWidget(m_empty);

  // Connected before start(), so a change announced while starting is not missed; the refresh() in
  // between draws the state as it stands.
  connect(m_state, &AiRunnersState::changed, this, &AiRunnersView::refresh);
  refresh();
  m_state->start();
}

void AiRunnersView::refresh() {
  const AppLocalizations& t = AppLocalizationScope::instance().current(this);
  if (m_state->loading()) {
    m_stack->setCurrentIndex(0);
    return;
  }
  if (m_state->models().isEmpty()) {
    m_empty->setText(t.text(tx::camerasNoAiModels));
    m_stack->setCurrentIndex(2);
    return;
  }
  // takeAt() hands over the layout item but not its widget, so both are disposed of here. Cards
  // are hidden at once and deleted later, since a refresh may run while a card is still handling
  // an event. With two cards three items come out, the last being the stretch, which has no
  // widget.
  while (QLayoutItem* item = m_listLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  QPointer<AiRunnersView> self(this);
  // Each callback holds its own copy of the model, so it does not depend on the state's list,
  // which may have changed by the time of the press.
  for (const AiModelDto& m : m_state->models())
    m_listLayout->addWidget(aiRunnersCard(m, t, m_list, [self, m] {
      if (self) self->openModelDetail(m);
    }));
  m_listLayout->addStretch(1);
  m_stack->setCurrentIndex(1);
}

void AiRunnersView::openModelDetail(const AiModelDto& model) {
  Navigator* nav = Navigator::of(this);
  if (!nav) return;
  const QSet<QString>* unavailable = &m_state->unavailableCameraIds();
  // makeRunner alone decides: without it the whole set of ports is replaced by the product's, not
  // filled in field by field.
  AiModelDetailPorts ports = m_detailPorts.makeRunner ? m_detailPorts : AiModelDetailScreen::productPorts();
  auto route = std::make_unique<Route>(RouteSettings{}, [model, unavailable, ports](Route&) -> QWidget* {
    return new AiModelDetailScreen(model, *unavailable, ports);
  });
  route->setTypeName(QStringLiteral("AiModelDetailScreen"));
  // The navigator and route are passed as parameters, not captured: a coroutine keeps its
  // parameters in its own frame, while captures would vanish with the temporary lambda at the
  // first suspension.
  fireAndForget(
      [](QPointer<Navigator> n, std::unique_ptr<Route> r) -> QCoro::Task<> {
        if (n) (void)co_await n->pushRoute(std::move(r));
      }(QPointer<Navigator>(nav), std::move(route)),
      QStringLiteral("cameras.aiModelDetail"));
}
