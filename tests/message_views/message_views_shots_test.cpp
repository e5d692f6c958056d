// Pictures of the message views, offscreen, for a person to look at: a
// thread of formatted bubbles, the link sheet and a link's preview card, in light, dark and
// Arabic (right to left). Written to $HALVIX_SHOT_DIR/message_views/.

#include "core/shared/widgets/messages_loading_skeletons.h"
#include "features/messages/data/link_preview_service.h"
#include "features/messages/presentation/widgets/chat_thread_header.h"
#include "features/messages/presentation/widgets/composer_format_bar.h"
#include "features/messages/presentation/widgets/forward_sheet.h"
#include "features/messages/presentation/widgets/group_forward_sheet.h"
#include "features/messages/presentation/widgets/group_mention_suggestions.h"
#include "features/messages/presentation/widgets/group_reply_quote.h"
#include "features/messages/presentation/widgets/message_context_menu.h"
#include "features/messages/presentation/widgets/message_link_sheet.h"
#include "features/messages/presentation/widgets/message_reaction_chips.h"
#include "features/messages/presentation/widgets/message_text.h"
#include "features/messages/presentation/widgets/msg_feature_tile.h"
#include "features/messages/presentation/widgets/spoiler_reveal.h"
#include "support/test_world.h"

#include "core/design_system/halvix_chat_bubble.h"
#include "core/design_system/halvix_context.h"
#include "core/design_system/halvix_fonts.h"
#include "core/design_system/halvix_paint.h"
#include "core/design_system/widgets/halvix_glyphs.h"
#include "core/design_system/widgets/halvix_overlays.h"
#include "core/i18n/locale_controller.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_root.h"
#include "features/messages/data/group_system_events.h"
#include "features/messages/data/message_text_markup.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QIcon>
#include <QVariantMap>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextCursor>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

// Renders message widgets to PNG files, with few assertions beyond that. A test passes shots() a
// builder, and shots() calls it once for each look after switching the mode and locale, then grabs
// and saves the widget it returns. The mode, the locale and the animation durations are set
// through statics and singletons, so they reach across widgets. Builders therefore create their
// widgets and read colours inside the lambda, after the switch, and TearDown puts the mode and
// locale back.
class MessageViewShots : public TestWorld {
protected:
  void SetUp() override {
    TestWorld::SetUp();
    themeRoot = std::make_unique<AppThemeRoot>();
    themeRoot->start();
    runTask(AppTheme::setDesign(HalvixDesign::tidal));
    runTask(AppTheme::setPalette(HalvixPalette::tidal));
    // With no fade, a spoiler opened by a builder is fully open at the grab, which comes only
    // about 10 ms after show().
    SpoilerReveal::setFadeDuration(Millis(0));
  }
  void TearDown() override {
    // The last look leaves the Arabic locale and light mode set, and both live outside the
    // fixture. They are reset while the theme root still exists; the root then goes before the
    // base fixture is torn down.
    runTask(LocaleController::instance().setLocale(std::nullopt));
    runTask(AppTheme::setMode(HalvixThemeMode::system));
    themeRoot.reset();
    TestWorld::TearDown();
  }
  // Two kinds of time have to pass: the test clock jumps a second for whatever is timed on it,
  // while qWait runs the real event loop so that queued events and real timers are handled.
  void settleTheme() {
    clock.advance(Millis(1000));
    QTest::qWait(60);
  }
  // `make` builds the picture for the look in effect; it is built again for each.
  void shots(const QString& name, const std::function<QWidget*()>& make) {
    // An unset variable and an empty one both read as an empty array, and then the pictures go
    // under the system temp folder.
    const QByteArray root = qgetenv("HALVIX_SHOT_DIR");
    const QDir dir(QDir(root.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(root)).filePath("message_views"));
    // Creates missing parent folders too and succeeds when the folder is already there. The result
    // is not checked here; a failure shows up below, when the image cannot be saved.
    QDir().mkpath(dir.path());
    // A null locale clears the explicit language and also means left to right; a set one means
    // right to left. Adding a left-to-right language here would need a separate direction field.
    struct Look {
      const char* suffix;
      HalvixThemeMode mode;
      const char* locale;
    };
    for (const Look& look : {Look{"light", HalvixThemeMode::light, nullptr}, Look{"dark", HalvixThemeMode::dark, nullptr},
                             Look{"ar", HalvixThemeMode::light, "ar"}}) {
      runTask(AppTheme::setMode(look.mode));
      runTask(LocaleController::instance().setLocale(look.locale ? std::optional(AppLocale(look.locale)) : std::nullopt));
      settleTheme();
      // Built only after the theme has settled, because page() and the builders read colours at
      // construction. The returned root is owned here and is deleted with its children before the
      // next look starts.
      std::unique_ptr<QWidget> picture(make());
      // Set on the root after building; child widgets inherit it unless they set a direction of
      // their own. The builder's size calculations have already run by then.
      picture->setLayoutDirection(look.locale ? Qt::RightToLeft : Qt::LeftToRight);
      picture->show();
      // Lets the show and layout events run before the grab.
      QTest::qWait(10);
      const QImage image = picture->grab().toImage();
      EXPECT_FALSE(image.isNull());
      // The name joins the picture and the look, so "thread" in Arabic becomes thread_ar.png. A
      // failed save is an EXPECT, so the remaining looks are still drawn.
      EXPECT_TRUE(image.save(dir.filePath(QStringLiteral("%1_%2.png").arg(name, QString::fromLatin1(look.suffix)))));
    }
  }
  // The fill uses the Window colour of the look in effect, so call this inside a builder. The
  // height of 10 is only a start: callers resize once the content is in and its height is known.
  static QWidget* page(int width) {
    auto* w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, hv().bg);
    w->setPalette(pal);
    w->resize(width, 10);
    return w;
  }

  // Held by pointer so that SetUp can create it after the base fixture is ready and TearDown can
  // destroy it before the base goes.
  std::unique_ptr<AppThemeRoot> themeRoot;
};

TEST_F(MessageViewShots, AThreadOfFormattedBubbles) {
  // Set reveal only for a body that contains a spoiler, since the builder uses spoiler(0) without
  // checking it.
  struct Bubble {
    QString body;
    bool mine;
    bool reveal;
  };
  const std::vector<Bubble> bubbles = {
      {"*Bold*, _italic_, ~struck~ and `inline code` in one line", false, false},
      {"Here is the fix:\n```cpp\nint main() { return 0; }\n```\nthen rebuild", true, false},
      {"The answer is ||forty-two|| and ||hidden||", false, true},
      {"Docs at https://example.com/guide and mail ann@example.com", false, false},
      {"Careful: https://xn--exmple-cua.com/login", true, false},
      {encodeForwardedBody("Meeting moved to *3 pm*, ping @dana", "Sam Lee"), false, false},
      {"مرحبا *بالعالم* مع `code`", true, false},
  };
  shots("thread", [&] {
    QWidget* w = page(380);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    for (const Bubble& b : bubbles) {
      auto* bubble = new HalvixChatBubble(QString(), b.mine, w);
      auto* text = new MessageText(b.body, b.mine);
      text->setBaseStyle(bubble->textFont());
      bubble->setContent(text);
      // Opens the first spoiler only. The body with "forty-two" and "hidden" has two, so one
      // picture shows the open and the closed state together.
      if (b.reveal) text->spoiler(0)->accessibleActivate();
      column->addWidget(bubble);
    }
    // The page can be sized only now, as the column's height hint depends on the bubbles added
    // above.
    w->resize(380, column->sizeHint().height());
    return w;
  });
}

TEST_F(MessageViewShots, TheLinkSheet) {
  for (const char* body : {"https://xn--exmple-cua.com/login", "https://example.com/guide"}) {
    QWidget parent;
    // This view exists to parse the body into a link. It belongs to the stack widget above, which
    // outlives the shots() call that uses both.
    auto* view = new MessageText(QString::fromLatin1(body), false, &parent);
    // Needs at least one parsed link, which is why each body is nothing but an address.
    const MessageLink link = view->parsed().links.first();
    // The file name follows the parser's verdict, so the two addresses must get different ones. If
    // both got the same flag, the second run would overwrite the first one's three pictures.
    const QString name = link.suspicious ? QStringLiteral("link_sheet_suspicious") : QStringLiteral("link_sheet");
    shots(name, [&] {
      QWidget* content = MessageLinkSheet::buildContent(view, link, QString::fromLatin1(body), [](const QVariant&) {});
      QWidget* panel = HalvixBottomSheet::buildPanel(content, QString(), false, 640);
      panel->resize(380, panel->sizeHint().height());
      return panel;
    });
  }
}

TEST_F(MessageViewShots, TheHeaderWithAPinnedBanner) {
  shots("header", [] {
    QWidget* w = page(380);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ChatThreadHeaderOptions options;
    options.displayName = [] { return QStringLiteral("Dana Whitfield"); };
    options.avatarBuilder = [](int radius) {
      auto* avatar = new QLabel;
      // The side is twice the radius and the corner radius equals it, which makes a circle: radius
      // 20 gives a 40 by 40 label with 20 px corners.
      avatar->setFixedSize(2 * radius, 2 * radius);
      avatar->setAlignment(Qt::AlignCenter);
      avatar->setText(QStringLiteral("DW"));
      avatar->setStyleSheet(QStringLiteral("background:#4f7cff;color:white;border-radius:%1px;").arg(radius));
      return avatar;
    };
    options.peerOnline = [] { return true; };
    options.subtitle = [] { return ChatThreadSubtitle{ChatThreadSubtitleKind::presence, QStringLiteral("Online")}; };
    options.onBack = [] {};
    options.onVoiceCall = [] {};
    options.onVideoCall = [] {};
    options.menuActions = {{QString(), QStringLiteral("Mute"), [] {}, false}};
    column->addWidget(new ChatThreadHeader(options, w));
    // A copy with two callbacks replaced, so the second header differs from the first only in
    // presence and subtitle.
    ChatThreadHeaderOptions typing = options;
    typing.peerOnline = [] { return false; };
    typing.subtitle = [] { return ChatThreadSubtitle{ChatThreadSubtitleKind::typing, QStringLiteral("typing…")}; };
    column->addWidget(new ChatThreadHeader(typing, w));
    column->addWidget(new PinnedMessageBanner(
        QStringLiteral("Meeting moved to 3 pm, the room on the second floor next to the kitchen"), [] {}, [] {}, w));
    w->resize(380, column->sizeHint().height());
    return w;
  });
}

TEST_F(MessageViewShots, TheMenuCardChipsAndFormatBar) {
  // Both durations are set before any card or bar is built, so that neither is caught halfway
  // through its animation.
  MessageContextMenuCard::setEntranceDuration(Millis(0));
  ComposerFormatBar::setGrowDuration(Millis(0));
  shots("menu_card", [] {
    QWidget* w = page(300);
    MessageContextMenuOptions options;
    options.actions = {MessageMenuAction::reply, MessageMenuAction::forward, MessageMenuAction::copy,
                       MessageMenuAction::pin, MessageMenuAction::deleteMessage};
    options.showReactions = true;
    // Index 1 needs at least two quick reactions.
    options.myReactions = {MessageReactions::quick()[1]};
    auto* card = new MessageContextMenuCard(options, w);
    // There is no layout here: the card is placed by hand, and the 20 added to the page height
    // leaves 10 px above and 10 px below it.
    card->move(10, 10);
    w->resize(300, card->height() + 20);
    return w;
  });
  shots("chips_and_format_bar", [] {
    QWidget* w = page(380);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(8, 8, 8, 8);
    QList<DmReactionGroup> groups;
    // Needs at least seven choices. The counts run from 1 to 7, and only the third group has its
    // flag set.
    for (int i = 0; i < 7; ++i) groups.append({MessageReactions::choices()[i], i == 0 ? 1 : i + 1, i == 2, {}});
    column->addWidget(new MessageReactionChips(groups, false, {}, w));
    // The first three groups again, which still include the flagged third one, with the other
    // value of the second argument.
    column->addWidget(new MessageReactionChips(groups.mid(0, 3), true, {}, w));
    auto* composer = new QPlainTextEdit(QStringLiteral("Formatting the selected words"), w);
    composer->setFixedHeight(60);
    auto* bar = new ComposerFormatBar(composer, w);
    // textCursor() returns a copy, so the selection takes effect only with setTextCursor().
    // Positions 15 to 29 cover "selected words", up to the end of the 29-character text. The bar
    // is already attached to the composer when the selection changes.
    QTextCursor cursor = composer->textCursor();
    cursor.setPosition(15);
    cursor.setPosition(29, QTextCursor::KeepAnchor);
    composer->setTextCursor(cursor);
    column->addWidget(bar);
    column->addWidget(composer);
    w->resize(380, column->sizeHint().height() + 20);
    return w;
  });
}

TEST_F(MessageViewShots, BubblesWithALinkPreviewCard) {
  signIn();
  // The page carries two different titles, a plain one and an og:title with an escaped ampersand,
  // so the picture shows which one the card takes and whether the entity is decoded.
  backend.on("GET", "/trip",
             FakeReply::raw(200,
                            "<html><head><title>Trip</title><meta property=\"og:title\" content=\"Lakeside cabins &amp; "
                            "trails\"><meta property=\"og:description\" content=\"Three nights by the lake: cabins, trail "
                            "maps and the best spots for a sunrise over the water.\"></head></html>",
                            "text/html; charset=utf-8"));
  // No title element here, only the og: tags. The Arabic is sent as raw bytes, so the charset in
  // the content type matters.
  backend.on("GET", "/rihla",
             FakeReply::raw(200,
                            "<html><head><meta property=\"og:title\" content=\"رحلة إلى البحيرة\"><meta "
                            "property=\"og:description\" content=\"ثلاث ليالٍ قرب البحيرة: أكواخ وخرائط (مجانية).\">"
                            "</head></html>",
                            "text/html; charset=utf-8"));
  const QString url = backend.url(QStringLiteral("/trip")).toString();
  const QString arabicUrl = backend.url(QStringLiteral("/rihla")).toString();
  for (const QString& address : {url, arabicUrl}) {
    bool done = false;
    // The address and flag are parameters, not captures: a coroutine copies its parameters into
    // its own frame, while captures would die with this temporary lambda at the first suspension.
    // The flag is a reference, so done has to outlive the fetch, which the wait below sees to.
    [](QString u, bool& flag) -> QCoro::Task<> {
      co_await LinkPreviewService::instance().fetch(u);
      flag = true;
    }(address, done);
    ASSERT_TRUE(driveUntil(clock, [&] { return done; }));
    // Both previews must be cached before any bubble is built, because the builder expects the
    // card as soon as the text is in its bubble. ASSERT stops the test here instead of drawing
    // bubbles without cards.
    ASSERT_TRUE(LinkPreviewService::instance().cachedPreview(address));
  }

  shots("preview_card", [&] {
    QWidget* w = page(380);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    for (const bool mine : {false, true}) {
      auto* bubble = new HalvixChatBubble(QString(), mine, w);
      // The other side's bubble pairs English text with the /trip address, and the user's own
      // pairs Arabic text with /rihla.
      auto* text = new MessageText(mine ? QStringLiteral("الخطة هنا: ") + arabicUrl : QStringLiteral("*Plan* is in: ") + url, mine);
      text->setBaseStyle(bubble->textFont());
      bubble->setContent(text);
      EXPECT_NE(text->previewCard(), nullptr);
      column->addWidget(bubble);
    }
    w->resize(380, column->sizeHint().height());
    return w;
  });
}

TEST_F(MessageViewShots, AGroupThreadWithMentionsAndAReplyQuote) {
  QList<GroupChatMember> roster;
  // The id "me" is the one given to setMentions() below, and its name, Ann Lee, is the sender of
  // the line marked as mine.
  for (const auto& [id, name] : {std::pair{"me", "Ann Lee"}, std::pair{"u2", "Bo"}, std::pair{"u3", "Dana"}}) {
    GroupChatMember m;
    m.userId = id;
    m.name = name;
    roster.append(m);
  }
  struct Line {
    QString sender, text;
    bool mine;
    QString quotedSender, quoted;  // a reply when the sender is set
  };
  // The fourth line replies with an empty quoted text. It still gets a quote block, because the
  // builder tests the quoted sender and not the text.
  const std::vector<Line> lines = {
      {"Bo", "@all the cabin is booked for Friday", false, {}, {}},
      {"Dana", "Great! @Ann Lee can you bring the maps?", false, {}, {}},
      {"Ann Lee", "Sure, and @Bo brings the snacks", true, "Dana", "Great! @Ann Lee can you bring the maps?"},
      {"Bo", "مرحبا @Ann Lee، نلتقي الساعة الثالثة", false, "Ann Lee", ""},
      // Markup, a spoiler and a forwarded body, drawn as in a direct thread.
      {"Dana", "*Trip plan* leaves at `07:30`, the cabin is ||the lake view one||", false, {}, {}},
      {"Bo", encodeForwardedBody("Road closed after the bridge", "Traffic Desk"), false, {}, {}},
  };
  shots("group_thread", [&] {
    const HalvixColors c = hv();
    QWidget* w = page(380);
    // The whole group is named in the reader's language.
    const QList<GroupMentionCandidate> members = groupMentionCandidates(AppLocalizations::of(w), roster);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto* system = new QLabel(w);
    HalvixPaint::styleLabel(system, HalvixPaint::font(HalvixFonts::inter(), 500, 12), c.textMuted);
    system->setAlignment(Qt::AlignCenter);
    system->setText(groupSystemEventText(AppLocalizations::of(w),
                                         {"sys-join-g1-u3", GroupSystemEventKind::joined, "Dana", clock.nowUtc()}));
    column->addWidget(system);
    for (const Line& line : lines) {
      auto* bubble = new HalvixChatBubble(QString(), line.mine, w);
      // The bubble is given a single content widget, so the optional quote and the text are
      // stacked in one wrapper, the quote on top.
      auto* content = new QWidget;
      auto* stack = new QVBoxLayout(content);
      stack->setContentsMargins(0, 0, 0, 0);
      stack->setSpacing(0);
      if (!line.quotedSender.isEmpty()) stack->addWidget(new GroupReplyQuote(line.quotedSender, line.quoted, line.mine, [] {}));
      // The bubble's own ink on the user's messages: white on the brand colours.
      auto* text = new MessageText(line.text, line.mine);
      text->setBaseStyle(bubble->textFont(), line.mine ? c.onPrimary : c.text);
      text->setMentions(members, "me");
      stack->addWidget(text);
      bubble->setContent(content);
      // The alignment keeps a bubble from being stretched across the row. Qt mirrors left and
      // right in a right-to-left layout, so the user's own messages sit on the left in the Arabic
      // picture.
      column->addWidget(bubble, 0, line.mine ? Qt::AlignRight : Qt::AlignLeft);
    }
    // The composer with an "@" typed, and the members it offers above it.
    auto* suggestions = new GroupMentionSuggestions({}, [](const GroupMentionCandidate&) {}, 4, w);
    auto* composer = new QPlainTextEdit(w);
    composer->setFixedHeight(40);
    composer->setPlainText(QStringLiteral("See you there @"));
    // setPlainText() leaves the caret at the start; this puts it right after the "@".
    composer->moveCursor(QTextCursor::End);
    // Created last, with the text and caret in place. No edit follows, so the suggestions can only
    // come from what the composer already holds.
    new GroupMentionComposer(composer, suggestions, members, w);
    column->addWidget(suggestions);
    column->addWidget(composer);
    w->resize(380, column->sizeHint().height());
    return w;
  });
}

TEST_F(MessageViewShots, BothForwardSheets) {
  QWidget host;
  host.resize(380, 640);
  // The second chat's name is a single space and it alone has an e-mail, which shows how a row
  // without a usable name is drawn.
  const QVariantList chats{QVariantMap{{"userId", "u1"}, {"displayName", "Dana Whitfield"}},
                           QVariantMap{{"userId", "u2"}, {"displayName", " "}, {"email", "sam.lee@example.com"}},
                           QVariantMap{{"userId", "u3"}, {"displayName", "رنا الخطيب"}}};
  const QVariantList groups{QVariantMap{{"groupId", "g1"}, {"displayName", "Cabin trip"}}};
  shots("forward_sheet", [&] {
    QWidget* content = ForwardSheet::buildContent(&host, {chats, groups, 2, {}}, [](const QVariant&) {});
    // Rows are found by object name, here "u:" and the user id after the prefix. The id must be
    // one of the chats above, as the result is used without a null check.
    content->findChild<QAbstractButton*>("forward-target-u:u1")->click();
    QTest::qWait(300);  // the tick boxes fill in
    QWidget* panel = HalvixBottomSheet::buildPanel(content, QString(), true, 640);
    // Sized from the widget inside the scroll area, because a scroll area caps its own size hint
    // and a long list would be cut off. The link sheet can use the panel's own hint.
    panel->resize(380, panel->findChild<QScrollArea*>("halvix-bottom-sheet-scroll")->widget()->sizeHint().height() + 2);
    return panel;
  });
  // The leading flag is true for a group and false for a person, matching the "g:" and "u:" in the
  // row names clicked below. One of each is ticked.
  const QList<GroupForwardTarget> otherGroups{{true, "g2", "Book club"}, {true, "g3", "Neighbours on the second floor"}};
  const QList<GroupForwardTarget> people{{false, "u1", "Dana Whitfield"}, {false, "u3", "رنا الخطيب"}};
  shots("group_forward_sheet", [&] {
    QWidget* content = GroupForwardSheet::buildContent(&host, otherGroups, people, [](const QVariant&) {});
    content->findChild<QAbstractButton*>("group-forward-target-g:g2")->click();
    content->findChild<QAbstractButton*>("group-forward-target-u:u3")->click();
    QTest::qWait(300);  // the tick boxes fill in
    QWidget* panel = HalvixBottomSheet::buildPanel(content, QString(), true, 640);
    panel->resize(380, panel->findChild<QScrollArea*>("halvix-bottom-sheet-scroll")->widget()->sizeHint().height() + 2);
    return panel;
  });
}

TEST_F(MessageViewShots, LoadingPlaceholdersAndSettingsRows) {
  shots("placeholders_and_tiles", [] {
    QWidget* w = page(380);
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new MsgFeatureTile({QIcon(HalvixGlyphs::svg("assets/icons/folder.svg", 24, Qt::black)), "Folders",
                                          "Sort chats into folders", QIcon(HalvixGlyphs::pixmap(HalvixGlyph::chevronRight, 24, Qt::black)), [] {}}));
    // The empty subtitle and null trailing icon show the tile in its barest form, next to the full
    // one above.
    column->addWidget(new MsgFeatureTile({QIcon(HalvixGlyphs::pixmap(HalvixGlyph::bell, 24, Qt::black)), "Notifications",
                                          QString(), QIcon(), [] {}}));
    // Created without a parent; adding them to the column hands them to the page, which then
    // deletes them.
    column->addWidget(new ConversationsLoadingSkeleton);
    column->addWidget(new AiChatLoadingSkeleton);
    w->resize(380, column->sizeHint().height());
    return w;
  });
}
