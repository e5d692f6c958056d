// The attachment record: reading every producer's map, writing it back, the
// kind rules, sizes and the media address checks.

#include "features/messages/data/chat_attachment.h"
#include "messages_data_support.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>


TEST(ChatAttachmentMap, Reading) {
  struct Case {
    const char* name;
    QVariantMap map;
    bool read;
    ChatAttachmentKind kind = ChatAttachmentKind::file;
    qint64 size = 0;
  };
  const Case cases[] = {
      {"Pascal keys, kind from the name", {{"Url", "https://h/x"}, {"Name", "a.JPG"}}, true, ChatAttachmentKind::image},
      {"blank url, no local path", {{"url", "   "}, {"fileName", "a.png"}}, false},
      {"a local path is a location", {{"url", " "}, {"localPath", "/tmp/x"}, {"fileName", "a.mp4"}}, true, ChatAttachmentKind::video},
      {"a blank local path is none", {{"url", ""}, {"localPath", "  "}}, false},
      {"a null url falls through", {{"url", MessagesDataTest::null()}, {"fileUrl", "https://h/x"}}, true},
      {"video note wins over kind", {{"url", "u"}, {"kind", "audio"}, {"type", "videoNote"}}, true, ChatAttachmentKind::video},
      {"type without kind", {{"url", "u"}, {"type", "voice"}}, true, ChatAttachmentKind::audio},
      {"mime wins over the name", {{"url", "u"}, {"mimeType", "image/png"}, {"fileName", "x.bin"}}, true,
       ChatAttachmentKind::image},
      {"capital extension", {{"url", "u"}, {"fileName", "clip.MOV"}}, true, ChatAttachmentKind::video},
      {"unknown kind text", {{"url", "u"}, {"kind", "document"}}, true, ChatAttachmentKind::file},
      {"size as text", {{"url", "u"}, {"sizeBytes", "2048"}}, true, ChatAttachmentKind::file, 2048},
      {"size as a fraction", {{"url", "u"}, {"Size", 12.9}}, true, ChatAttachmentKind::file, 12},
      {"size that is no number", {{"url", "u"}, {"size", "big"}}, true, ChatAttachmentKind::file, 0},
      {"size far out of range", {{"url", "u"}, {"size", 1e300}}, true, ChatAttachmentKind::file, 0},
  };
  for (const auto& c : cases) {
    const auto a = ChatAttachment::fromMap(c.map);
    ASSERT_EQ(bool(a), c.read) << c.name;
    if (!a) continue;
    EXPECT_EQ(a->kind, c.kind) << c.name;
    EXPECT_EQ(a->sizeBytes, c.size) << c.name;
  }
  const auto video = ChatAttachment::fromMap(QVariantMap{{"url", "u"}, {"kind", "audio"}, {"type", "videoNote"}});
  EXPECT_TRUE(video->isVideoNote());
  EXPECT_EQ(video->toMap().value("kind").toString(), "video");
  EXPECT_EQ(video->toMap().value("type").toString(), "videoNote");
  EXPECT_FALSE(ChatAttachment::fromMap(QVariantMap{}));
  // JSON maps read the same way.
  const auto json = ChatAttachment::fromMap(QJsonDocument::fromJson(R"({"Url":"u","Width":"640","height":480.7})").object());
  ASSERT_TRUE(json);
  EXPECT_EQ(json->width, 640);
  EXPECT_EQ(json->height, 480);
}

TEST(ChatAttachmentMap, WritingAndTheWireForm) {
  const auto a = ChatAttachment::fromMap(QVariantMap{{"url", "https://h/a.jpg"}, {"fileName", "a.jpg"}, {"albumId", ""},
                                          {"thumbnailUrl", "  "}, {"localPath", "/home/me/a.jpg"}, {"durationMs", 5}});
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->albumId);
  EXPECT_FALSE(a->thumbnailUrl);
  const QVariantMap map = a->toMap();
  EXPECT_EQ(map.value("type").toString(), "image") << "the kind's name when there is no sub-type";
  EXPECT_EQ(map.value("localPath").toString(), "/home/me/a.jpg");
  EXPECT_FALSE(map.contains("albumId"));
  EXPECT_FALSE(map.contains("width"));
  EXPECT_EQ(a->toWireJson(), R"({"url":"https://h/a.jpg","fileName":"a.jpg","mimeType":"","sizeBytes":0,)"
                             R"("kind":"image","type":"image","durationMs":5})");
  EXPECT_FALSE(a->toWireMap().contains("localPath"));
  const auto back = ChatAttachment::fromMap(map);
  EXPECT_EQ(back->attachmentType, "image");
  EXPECT_EQ(back->kind, ChatAttachmentKind::image);

  // What comes from outside never names a file of this computer.
  EXPECT_FALSE(ChatAttachment::fromWire(QVariantMap{{"url", "https://h/a"}, {"LocalPath", "C:/Users/x"}})->localPath);
  EXPECT_FALSE(ChatAttachment::fromWire(QVariantMap{{"localPath", R"(C:\chat_media\..\..\Documents\x)"}}));

  EXPECT_EQ(a->copyWith(QString("/d/a.jpg")).localPath, "/d/a.jpg");
  EXPECT_FALSE(a->copyWith(QString("/d/a.jpg"), true).localPath);
  EXPECT_EQ(a->copyWith().localPath, "/home/me/a.jpg");
  EXPECT_TRUE(a->hasRemote());
  EXPECT_FALSE(ChatAttachment::fromMap(QVariantMap{{"url", " "}, {"localPath", "/x"}})->hasRemote());
}

TEST(ChatAttachmentMap, ReadableSize) {
  const std::pair<qint64, const char*> cases[] = {
      {0, ""}, {-5, ""}, {512, "512 B"}, {1536, "1.5 KB"}, {102400, "100 KB"}, {5LL << 50, "5120 TB"}, {1023, "1023 B"}};
  for (const auto& [size, text] : cases) {
    ChatAttachment a;
    a.sizeBytes = size;
    EXPECT_EQ(a.readableSize(), QString::fromUtf8(text)) << size;
  }
}

TEST(MediaAddresses, SafeUrls) {
  const std::pair<std::optional<QString>, bool> cases[] = {
      {std::nullopt, false},
      {QString(""), false},
      {QString("https://cdn.example/a.jpg"), true},
      {QString("  https://cdn.example/a.jpg  "), true},
      {QString("HTTP://cdn.example/a.jpg"), true},
      {QString("DATA:IMAGE/png;base64,AAAA"), true},
      {QString("data:text/html,<b>"), false},
      {QString("file:///etc/passwd"), false},
      {QString("https:///nohost"), false},
      {QString("https://cdn.example/a\n.jpg"), false},
      {QString("https://cdn.example/a\x7f.jpg"), false},
      {QString("javascript:alert(1)"), false},
      {QString("https://exa mple.com/x"), false},
      {QString("https://cdn.example:99999/x"), false},
  };
  for (const auto& [url, safe] : cases) EXPECT_EQ(isSafeMediaUrl(url), safe) << url.value_or("(none)").toStdString();
  EXPECT_EQ(safeMediaUrlOrNull(QString(" https://h/a ")), "https://h/a");
  EXPECT_EQ(safeMediaUrlOrNull(QString("ftp://h/a")), std::nullopt);
}

TEST(MediaAddresses, StableKeys) {
  EXPECT_EQ(stableMediaKey("https://CDN.Example/a/b.jpg?sig=1#x"), stableMediaKey("https://cdn.example/a/b.jpg?sig=2"));
  EXPECT_EQ(stableMediaKey("https://cdn.example:443/a.jpg"), stableMediaKey("https://cdn.example/a.jpg"));
  EXPECT_NE(stableMediaKey("https://cdn.example:8443/a.jpg"), stableMediaKey("https://cdn.example/a.jpg"));
  EXPECT_EQ(stableMediaKey("https://cdn.example:8443/a.jpg?x"), "https://cdn.example:8443/a.jpg");
  // The host as written: nothing is decoded.
  EXPECT_EQ(stableMediaKey("https://xn--bcher-kva.example/%41.jpg"), "https://xn--bcher-kva.example/%41.jpg");
  EXPECT_EQ(stableMediaKey("https://user:pw@h/a"), "https://user:pw@h/a");
  EXPECT_EQ(stableMediaKey("  data:image/png;base64,AA?b  "), "data:image/png;base64,AA?b");
  EXPECT_EQ(stableMediaKey("no scheme here?x=1"), "no scheme here?x=1");
  EXPECT_EQ(stableMediaKey("   "), "");
}
