// The AI chat's attachments: picture types from their first bytes, the
// limits of a turn, the service's refusals read back, the size texts, and
// a huge file picked without being read whole.

#include "support/test_world.h"

#include "core/services/ai_chat/composer_attachment.h"
#include "features/ai_chat/presentation/widgets/ai_chat_attachment_picker.h"
#include "features/ai_chat/presentation/widgets/ai_chat_media_picker.h"

#include <QFile>
#include <QWidget>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds a zero-filled array of total bytes and writes the values of head over its front. Total
// must be at least the number of values, since each is stored by index. The values come as int
// because bytes such as 0x89 don't fit a signed char without the cast.
QByteArray bytesOf(std::initializer_list<int> head, int total = 16) {
  QByteArray b(total, '\0');
  int i = 0;
  for (int v : head) b[i++] = static_cast<char>(v);
  return b;
}

// Taking the literal as an array keeps its length N, so zero bytes inside the text survive; a
// plain const char* would end at the first one. N - 1 drops the closing zero.
template <std::size_t N>
QByteArray ascii(const char (&text)[N], int total = 16) {
  QByteArray b(text, N - 1);
  // Pads with zeros but never cuts: "BM6" grows to 16 bytes, while a text longer than total keeps
  // its own length.
  b.resize(std::max<int>(total, b.size()), '\0');
  return b;
}

// Makes the head of an ISO media file: a four-byte box size, the word ftyp, then the brand.
// Exactly four characters are read from brand, so it may not be shorter.
QByteArray boxWithBrand(const char* brand) {
  // The literal is split because a hex escape takes every hex digit that follows, and the f of
  // ftyp would join \x18. The explicit 8 keeps the leading zeros.
  QByteArray b("\0\0\0\x18" "ftyp", 8);
  b += QByteArray(brand, 4);
  b.resize(16, '\0');
  return b;
}

// Makes an attachment whose bytes start with head and are filled up to size, so a case can pair a
// real signature with any length. The bytes are set even when size is 0, which gives an empty
// array, not an absent one. Head should not be longer than size, or the data and sizeBytes
// disagree.
ComposerAttachment file(QString name, qint64 size, bool image = false, std::optional<QString> mime = std::nullopt,
                        QByteArray head = {}) {
  ComposerAttachment a;
  a.name = std::move(name);
  QByteArray bytes = head;
  if (bytes.size() < size) bytes.append(QByteArray(size - bytes.size(), 'x'));
  a.bytes = bytes;
  a.sizeBytes = size;
  a.isImage = image;
  a.mimeType = std::move(mime);
  return a;
}

// The eight-byte PNG signature followed by eight zeros: enough to be recognised, not enough to be
// decoded as a picture.
const QByteArray png = bytesOf({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});

}  // namespace

// Checks the type read from the bytes alone, then the order of preference between bytes and file
// name.
TEST(ChatAttachments, PictureTypesComeFromTheFirstBytes) {
  struct Case {
    const char* what;
    QByteArray bytes;
    std::optional<QString> mime;
  };
  // Near misses stand beside the hits. RIFF alone isn't enough, as the word at offset 8 must be
  // WEBP. Brands match in either case, and heic and mif1 lead to different types. Eleven bytes of
  // PNG hold the whole signature and still give no type, so a length check comes into play as
  // well.
  const std::vector<Case> cases = {
      {"png", png, "image/png"},
      {"jpeg", bytesOf({0xFF, 0xD8, 0xFF, 0xE0}), "image/jpeg"},
      {"gif", ascii("GIF89a"), "image/gif"},
      {"webp", ascii("RIFF\x10\0\0\0WEBPVP8 "), "image/webp"},
      {"riff that is not webp", ascii("RIFF\x10\0\0\0WAVEfmt "), std::nullopt},
      {"heic brand", boxWithBrand("heic"), "image/heic"},
      {"heix brand", boxWithBrand("heix"), "image/heic"},
      {"hevc brand", boxWithBrand("hevc"), "image/heic"},
      {"upper-case brand", boxWithBrand("HEIC"), "image/heic"},
      {"mif1 brand", boxWithBrand("mif1"), "image/heif"},
      {"msf1 brand", boxWithBrand("msf1"), "image/heif"},
      {"mp4 brand", boxWithBrand("isom"), std::nullopt},
      {"bmp", ascii("BM6\0\0\0\0\0"), std::nullopt},
      {"eleven bytes of png", png.left(11), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ComposerAttachment::sniffImageMime(c.bytes), c.mime) << c.what;
  EXPECT_EQ(ComposerAttachment::sniffImageMime(std::nullopt), std::nullopt);
  // The bytes first, then the name.
  EXPECT_EQ(ComposerAttachment::inferImageMime(png, "photo.jpg"), "image/png");
  // Five bytes without a known signature fall through to the name, whose ending is matched without
  // regard to case: JPE gives image/jpeg.
  EXPECT_EQ(ComposerAttachment::inferImageMime(QByteArray("short"), "photo.JPE"), "image/jpeg");
  EXPECT_EQ(ComposerAttachment::inferImageMime(std::nullopt, "scan.heif"), "image/heif");
  // A dot with nothing after it counts as no extension, the same as a name with no dot.
  EXPECT_EQ(ComposerAttachment::inferImageMime(std::nullopt, "archive."), std::nullopt);
  EXPECT_EQ(ComposerAttachment::inferImageMime(std::nullopt, "noextension"), std::nullopt);
}

// Each list meets one expected answer, and several break more than one rule, which fixes the order
// of the checks: the count, then the total, then the files themselves.
TEST(ChatAttachments, ValidateFindsTheFirstProblem) {
  using I = AttachmentIssue;
  const qint64 mib = 1024 * 1024;
  QList<ComposerAttachment> tenBig;
  // Ten files are still allowed and 5 MiB each is still allowed, so only the sum of 50 MiB can be
  // refused.
  for (int i = 0; i < 10; ++i) tenBig << file(QStringLiteral("part%1.bin").arg(i), 5 * mib);
  QList<ComposerAttachment> elevenSmall;
  for (int i = 0; i < 11; ++i) elevenSmall << file("", 0);  // no data, yet counted first
  // Three times 5 MiB is 15 MiB, right at both the single and the total limit. Both limits are
  // inclusive.
  QList<ComposerAttachment> threeAtTheLimit = {file("a", 5 * mib), file("b", 5 * mib), file("c", 5 * mib)};
  struct Case {
    const char* what;
    QList<ComposerAttachment> list;
    std::optional<AttachmentRejection> expected;
  };
  // The fields of a rejection are issue, name, type and size, and all are compared. The size field
  // changes meaning with the issue: 11 is a count for tooMany, 50 MiB the sum for totalTooLarge,
  // and 5 MiB + 1 the one file for tooLarge. A blank name is reported as "attachment", and "
  // image/BMP " is trimmed but keeps its capitals.
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt},
      {"ten files of 5 MiB", tenBig, AttachmentRejection{I::totalTooLarge, "", std::nullopt, 50 * mib}},
      {"eleven small files", elevenSmall, AttachmentRejection{I::tooMany, "", std::nullopt, 11}},
      {"exactly 15 MiB", threeAtTheLimit, std::nullopt},
      {"capital JPEG", {file("p.jpg", 100, true, "image/JPEG")}, std::nullopt},
      {"octet-stream typed again", {file("p", 100, true, "application/octet-stream", png)}, std::nullopt},
      {"no type, png bytes", {file("p", 100, true, std::nullopt, png)}, std::nullopt},
      {"no type, unknown bytes", {file("p", 100, true)}, AttachmentRejection{I::imageTypeUnknown, "p", std::nullopt, 0}},
      {"bmp", {file("scan.bmp", 100, true, std::nullopt, ascii("BM6"))},
       AttachmentRejection{I::imageTypeUnknown, "scan.bmp", std::nullopt, 0}},
      {"heic", {file("x.heic", 100, true, std::nullopt, boxWithBrand("heic"))},
       AttachmentRejection{I::imageTypeUnsupported, "x.heic", "image/heic", 0}},
      {"typed bmp kept as found", {file("s", 100, true, " image/BMP ")},
       AttachmentRejection{I::imageTypeUnsupported, "s", "image/BMP", 0}},
      {"empty file", {file("notes.txt", 0)}, AttachmentRejection{I::noData, "notes.txt", std::nullopt, 0}},
      {"blank name", {file("  ", 0)}, AttachmentRejection{I::noData, "attachment", std::nullopt, 0}},
      {"one byte over", {file("big.zip", 5 * mib + 1)}, AttachmentRejection{I::tooLarge, "big.zip", std::nullopt, 5 * mib + 1}},
      {"exactly 5 MiB", {file("edge.zip", 5 * mib)}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ComposerAttachmentPolicy::validate(c.list), c.expected) << c.what;

  // The bytes count, not the size the picker reported.
  ComposerAttachment claimed = file("claims.bin", 10);
  // Only the reported size is raised to 50 MiB; the data stays at 10 bytes, and the list passes.
  claimed.sizeBytes = 50 * mib;
  EXPECT_EQ(ComposerAttachmentPolicy::validate({claimed}), std::nullopt);
  EXPECT_EQ(AttachmentRejection({I::tooLarge, "a.png", std::nullopt, 6}).toString(),
            "AttachmentRejection(tooLarge, name: a.png, mime: null, size: 6)");
}

// Turns the service's sentences back into the same rejection type that validate returns, so both
// can be compared field by field.
TEST(ChatAttachments, TheServicesRefusalsReadBack) {
  using I = AttachmentIssue;
  struct Case {
    const char* text;
    std::optional<AttachmentRejection> expected;
  };
  // Names and types come from the quoted parts and keep their case, as with Big.ZIP, while the
  // wording matches in any case and outer blanks are ignored. The size stays 0 even where the text
  // holds a number, such as "max 10". An unsupported type without quotes gives an empty type, not
  // a missing one.
  const std::vector<Case> cases = {
      {"Too many attachments (max 10).", AttachmentRejection{I::tooMany, "", std::nullopt, 0}},
      {"Could not determine the image type of 'a.png'.", AttachmentRejection{I::imageTypeUnknown, "a.png", std::nullopt, 0}},
      {"Unsupported image type 'image/bmp' for 'scan.bmp'.",
       AttachmentRejection{I::imageTypeUnsupported, "scan.bmp", "image/bmp", 0}},
      {"unsupported image type", AttachmentRejection{I::imageTypeUnsupported, "", "", 0}},
      {"Attachment 'notes.txt' has no data.", AttachmentRejection{I::noData, "notes.txt", std::nullopt, 0}},
      {"Attachments exceed the total size limit.", AttachmentRejection{I::totalTooLarge, "", std::nullopt, 0}},
      {"  Attachment 'Big.ZIP' is too large.  ", AttachmentRejection{I::tooLarge, "Big.ZIP", std::nullopt, 0}},
      {"The model is busy.", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ComposerAttachmentPolicy::fromServerMessage(c.text), c.expected) << c.text;
}

TEST(ChatAttachments, SizesReadAsTheyShouldInChipsAndMessages) {
  // The unit is chosen from the raw byte count before rounding. So 1048575, one byte short of a
  // megabyte, reads "1024 KB", and 1536 is 1.5 KB and rounds up to "2 KB". Zero and negative sizes
  // give no text.
  const std::vector<std::pair<qint64, const char*>> labels = {
      {0, ""},          {-5, ""},          {512, "512 B"},        {1023, "1023 B"},   {1024, "1 KB"},
      {1536, "2 KB"},   {2048, "2 KB"},    {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {1572864, "1.5 MB"}};
  for (const auto& [bytes, label] : labels) {
    ComposerAttachment a;
    a.sizeBytes = bytes;
    EXPECT_EQ(a.sizeLabel(), label) << bytes;
  }
  // Here a whole number of megabytes drops its decimal, unlike the chip label, which says "1.0
  // MB".
  EXPECT_EQ(ComposerAttachmentPolicy::megabytes(5242880), "5 MB");
  EXPECT_EQ(ComposerAttachmentPolicy::megabytes(15728640), "15 MB");
  EXPECT_EQ(ComposerAttachmentPolicy::megabytes(1572864), "1.5 MB");
}

namespace {

// Answers both questions with one fixed path and opens no dialog, so a test decides what was
// picked and pickFrom does the rest.
class FixedPicker final : public MediaPicker {
public:
  explicit FixedPicker(QString path) : m_path(std::move(path)) {}
  QCoro::Task<std::optional<QString>> pickImage(QWidget*, ImageSource) override {
    // The path is copied, not moved out, so the same picker can answer again.
    std::optional<QString> path = m_path;
    co_return path;
  }
  QCoro::Task<std::optional<QString>> pickFile(QWidget*) override {
    std::optional<QString> path = m_path;
    co_return path;
  }

private:
  QString m_path;
};

// Bytes this process has read from files so far.
qint64 bytesRead() {
  // Linux counts under rchar the bytes that the whole process has asked for through read calls,
  // cached ones included. Only the difference between two calls is of use.
  std::ifstream io("/proc/self/io");
  std::string key;
  qint64 value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  // Reached when the file can't be read or has no such key.
  return -1;
}

class PickedAttachments : public TestWorld {};

}  // namespace

// Runs three picks through the real picker code: a huge file, a wide picture, and two names over
// the same bytes.
TEST_F(PickedAttachments, AHugeFileIsReadOnlyPastTheLimitAndRefusedForItsSize) {
  const QString path = dir.filePath("disk.img");
  {
    // The inner block closes the file before it is picked.
    QFile sparse(path);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // Growing an empty file sets its length to 50 MiB without writing the data.
    ASSERT_TRUE(sparse.resize(50LL * 1024 * 1024));
  }
  MediaPicker::setInstance(std::make_unique<FixedPicker>(path));
  QWidget from;
  // Taken after the file is made and the picker is set, so that only the pick lies between the two
  // readings.
  const qint64 before = bytesRead();
  const QList<ComposerAttachment> picked = runTask(AiChatAttachmentPicker::pickFrom(&from, "file")).value();
  const qint64 read = bytesRead() - before;
  ASSERT_EQ(picked.size(), 1);
  EXPECT_EQ(picked[0].sizeBytes, 50LL * 1024 * 1024);
  // One byte past the limit is enough for validate, which goes by the data, to refuse the file.
  // The true length of 50 MiB is kept in sizeBytes.
  EXPECT_EQ(picked[0].bytes->size(), ComposerAttachmentPolicy::maxFileBytes + 1);
  EXPECT_FALSE(picked[0].isImage);
  // The extra 64 KiB leaves room for whatever else the process reads meanwhile; reading all 50 MiB
  // would still go far beyond it.
  EXPECT_LE(read, ComposerAttachmentPolicy::maxFileBytes + 1 + 64 * 1024) << "never the whole file";
  const auto refused = ComposerAttachmentPolicy::validate(picked);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->issue, AttachmentIssue::tooLarge);

  // A wide picture is scaled to 1600 px and kept in its own format.
  QImage wide(3200, 400, QImage::Format_RGB32);
  // A new QImage has undefined pixels until it is filled.
  wide.fill(Qt::red);
  const QString picture = dir.filePath("wide.png");
  ASSERT_TRUE(wide.save(picture, "PNG"));
  MediaPicker::setInstance(std::make_unique<FixedPicker>(picture));
  const QList<ComposerAttachment> photos = runTask(AiChatAttachmentPicker::pickFrom(&from, "gallery")).value();
  ASSERT_EQ(photos.size(), 1);
  EXPECT_TRUE(photos[0].isImage);
  EXPECT_EQ(photos[0].mimeType, "image/png");
  // 3200 by 400 is halved to 1600 by 200, so the proportions hold.
  EXPECT_EQ(QImage::fromData(*photos[0].bytes).size(), QSize(1600, 200));
  // The size must be that of the scaled picture's bytes, not of the file on disk.
  EXPECT_EQ(photos[0].sizeBytes, photos[0].bytes->size());

  // A file named heif is a plain file; one named heic a picture, refused.
  for (const auto& [name, image] : {std::pair{"scan.heif", false}, std::pair{"scan.heic", true}}) {
    const QString p = dir.filePath(name);
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(boxWithBrand("heic"));
    // Closing writes out the buffered bytes before readFile opens the same path.
    f.close();
    const ComposerAttachment a = AiChatAttachmentPicker::readFile(p);
    EXPECT_EQ(a.isImage, image) << name;
    const auto r = ComposerAttachmentPolicy::validate({a});
    if (image) {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->issue, AttachmentIssue::imageTypeUnsupported);
      EXPECT_EQ(r->mime, "image/heic");
    } else {
      EXPECT_FALSE(r) << "any type of file may go";
    }
  }
  // The picker is shared by the whole process, so it is dropped here and not left for the next
  // test.
  MediaPicker::setInstance(nullptr);
}
