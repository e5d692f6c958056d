// The page fits a narrow window in every language, right to left too: with
// every card open, nothing reaches past the view's edges, no sideways
// scroll bar shows and a card's title that has room for one line keeps to it.

#include "use_ai_world.h"

#include "core/i18n/locale_controller.h"
#include "features/settings/presentation/engine/engine_control_section.h"
#include "features/settings/presentation/engine/provider_setup_help.h"
#include "features/settings/presentation/screens/use_ai_provider_controller.h"
#include "features/settings/presentation/screens/use_ai_provider_screen.h"
#include "features/settings/presentation/widgets/use_ai_provider_boxes.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class FitTest : public UseAiWorld {
protected:
  void TearDown() override {
    (void)runTask(LocaleController::instance().setLocale(std::nullopt));
    UseAiWorld::TearDown();
  }
  // The visible widgets of `page` that reach past the view's sides, each with
  // the width it asks for.
  static QStringList outside(QWidget* page, QScrollArea* area) {
    QStringList out;
    const QRect view(area->viewport()->mapTo(page, QPoint()), area->viewport()->size());
    for (QWidget* w : area->widget()->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(page) || w->width() <= 0) continue;
      const QRect r(w->mapTo(page, QPoint()), w->size());
      if (r.left() >= view.left() && r.right() <= view.right()) continue;
      out << QStringLiteral("%1/%2 %3..%4 min %5")
                 .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
                 .arg(r.left())
                 .arg(r.right())
                 .arg(w->minimumSizeHint().width());
    }
    return out;
  }
  // What is wrong when `title` wraps in a row that has room for its line.
  static QStringList wrapsEarly(QLabel* title) {
    QWidget* holder = title->parentWidget();
    QLayout* line = nullptr;
    for (QLayout* l : holder->findChildren<QLayout*>())
      if (l->indexOf(title) >= 0) line = l;
    if (!line && holder->layout() && holder->layout()->indexOf(title) >= 0) line = holder->layout();
    if (!line) return {QStringLiteral("no row for ") + title->objectName()};
    // The row's width less its other parts (the marks beside the title).
    int room = line->geometry().width();
    int parts = 0;
    for (int i = 0; i < line->count(); ++i) {
      QWidget* w = line->itemAt(i)->widget();
      if (!w || !w->isVisibleTo(holder)) continue;
      ++parts;
      if (w != title) room -= w->width();
    }
    room -= line->spacing() * std::max(0, parts - 1);
    // Lines as the label itself breaks them, at the width it has and at the room.
    const int oneLine = title->heightForWidth(QWIDGETSIZE_MAX);
    if (title->heightForWidth(room) > oneLine || title->heightForWidth(title->width()) <= oneLine) return {};
    return {QStringLiteral("\"%1\" wraps in %2 px of the %3 it has").arg(title->text()).arg(title->width()).arg(room)};
  }
};

TEST_F(FitTest, EveryCardOpenFitsA700PxWindowInEachLanguage) {
  setThisDevice("own");
  setHosts(QJsonArray{host("own", "Desk", "linux", true, QJsonArray{engine("ollama", {"llama3.2", "phi3"})}, {"phi3"}),
                      host("pc-2", "Laptop", "macos", false, QJsonArray{engine("ollama", {"qwen2.5"})}),
                      host("h-1", "Office-Hub-PC", "windows", true)});
  for (const AppLocale& locale : LocaleController::supportedLocales()) {
    (void)runTask(LocaleController::instance().setLocale(locale));
    const QString tag = LocaleController::tagForLocale(locale);
    UseAiProviderScreen* page = openPage<UseAiProviderScreen>([] {
      auto* p = new UseAiProviderScreen;
      p->start();
      return p;
    });
    ASSERT_TRUE(page) << qPrintable(tag);
    ASSERT_TRUE(drive([&] { return !page->controller().loading(); })) << qPrintable(tag);
    nav->resize(700, 800);
    settle();
    auto* area = page->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    for (UseAiProviderCard* card : page->findChildren<UseAiProviderCard*>()) card->setExpanded(true);
    for (EngineControlSection* engine : page->findChildren<EngineControlSection*>()) engine->setExpanded(true);
    settle();
    // The set-up steps open too: their commands and addresses are the longest words.
    for (ProviderSetupHelp* help : page->findChildren<ProviderSetupHelp*>())
      for (int i = 0; i < help->steps().size(); ++i) help->setStepExpanded(i, true);
    // Scrolled down a view at a time, so each open card makes its body.
    QScrollBar* bar = area->verticalScrollBar();
    for (int y = 0; y <= bar->maximum(); y += area->viewport()->height() / 2) {
      bar->setValue(y);
      settle();
    }
    bar->setValue(0);
    settle();
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible() && area->horizontalScrollBar()->maximum() > 0)
        << qPrintable(tag) << ": a sideways scroll bar";
    EXPECT_LE(area->widget()->width(), area->viewport()->width()) << qPrintable(tag);
    const QStringList wide = outside(page, area);
    EXPECT_TRUE(wide.isEmpty()) << qPrintable(tag) << ": " << qPrintable(wide.join(QStringLiteral("\n  ")));
    // Each card's title, in the row it shares with its marks.
    QList<QLabel*> titles;
    for (UseAiProviderCard* card : page->findChildren<UseAiProviderCard*>())
      titles << card->findChild<QLabel*>(card->objectName() + QStringLiteral("-title"));
    for (EngineControlSection* engine : page->findChildren<EngineControlSection*>())
      titles << engine->findChild<QLabel*>(engine->objectName() + QStringLiteral("-title"));
    ASSERT_FALSE(titles.contains(nullptr)) << qPrintable(tag);
    for (QLabel* title : titles) {
      const QStringList early = wrapsEarly(title);
      EXPECT_TRUE(early.isEmpty()) << qPrintable(tag) << ": " << qPrintable(early.join(u' '));
    }
    // The engine with the longest set-up address, in view.
    if (QWidget* vllm = page->findChild<QWidget*>(QStringLiteral("use-ai-engine-vllm"))) {
      bar->setValue(vllm->mapTo(area->widget(), QPoint()).y() - 20);
      settle();
      const QDir dir(QDir(qEnvironmentVariable("HALVIX_SHOT_DIR", QDir::tempPath())).filePath("use_ai_provider"));
      QDir().mkpath(dir.path());
      EXPECT_TRUE(nav->grab().save(dir.filePath(QStringLiteral("fit_700_%1.png").arg(tag))));
    }
  }
}

}  // namespace
