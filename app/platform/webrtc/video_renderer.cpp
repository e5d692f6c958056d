#include "platform/webrtc/video_renderer.h"

#include "platform/webrtc/gst_caps_size.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QMetaMethod>
#include <QMetaObject>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

inline uchar clampByte(int x) { return uchar(std::clamp(x, 0, 255)); }

}  // namespace

YuvToRgbFactors YuvToRgbFactors::of(double kr, double kb, bool fullRange) {
  const double kg = 1 - kr - kb;
  const double luma = fullRange ? 1.0 : 255.0 / 219.0;
  const double chroma = fullRange ? 1.0 : 255.0 / 224.0;
  const auto fixed = [](double x) { return int(std::lround(x * 64)); };
  YuvToRgbFactors f;
  f.lumaOffset = fullRange ? 0 : 16;
  f.luma = fixed(luma);
  f.redV = fixed(2 * (1 - kr) * chroma);
  f.blueU = fixed(2 * (1 - kb) * chroma);
  f.greenU = fixed(2 * (1 - kb) * kb / kg * chroma);
  f.greenV = fixed(2 * (1 - kr) * kr / kg * chroma);
  return f;
}

namespace {

// One row from column `x` on: sixteen pixels at a time where SSE2 is
// (every x86-64), the rest one by one with the same sums: 16-bit lanes,
// which the largest sums fill only where the result is past 255 anyway.
void rowToRgb32(const uchar* ys, const uchar* us, const uchar* vs, uchar* o, int x, int width, const YuvToRgbFactors& f) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(short(f.lumaOffset));
  const __m128i half = _mm_set1_epi16(128);
  const __m128i rounding = _mm_set1_epi16(32);
  const __m128i opaque = _mm_set1_epi8(char(0xFF));
  const __m128i kY = _mm_set1_epi16(short(f.luma));
  const __m128i kRV = _mm_set1_epi16(short(f.redV));
  const __m128i kGU = _mm_set1_epi16(short(f.greenU));
  const __m128i kGV = _mm_set1_epi16(short(f.greenV));
  const __m128i kBU = _mm_set1_epi16(short(f.blueU));
  for (; x + 16 <= width; x += 16) {
    const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys + x));
    const __m128i cu = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(us + x / 2)), zero), half);
    const __m128i cv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vs + x / 2)), zero), half);
    const __m128i blue = _mm_mullo_epi16(cu, kBU);
    const __m128i green = _mm_add_epi16(_mm_mullo_epi16(cu, kGU), _mm_mullo_epi16(cv, kGV));
    const __m128i red = _mm_mullo_epi16(cv, kRV);
    const __m128i yLow = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(luma, zero), offset), kY);
    const __m128i yHigh = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(luma, zero), offset), kY);
    // Each chroma sample for two pixels side by side.
    const auto plus = [&](__m128i yv, __m128i term) { return _mm_srai_epi16(_mm_adds_epi16(_mm_adds_epi16(yv, term), rounding), 6); };
    const auto minus = [&](__m128i yv, __m128i term) { return _mm_srai_epi16(_mm_adds_epi16(_mm_subs_epi16(yv, term), rounding), 6); };
    const __m128i b = _mm_packus_epi16(plus(yLow, _mm_unpacklo_epi16(blue, blue)), plus(yHigh, _mm_unpackhi_epi16(blue, blue)));
    const __m128i g =
        _mm_packus_epi16(minus(yLow, _mm_unpacklo_epi16(green, green)), minus(yHigh, _mm_unpackhi_epi16(green, green)));
    const __m128i r = _mm_packus_epi16(plus(yLow, _mm_unpacklo_epi16(red, red)), plus(yHigh, _mm_unpackhi_epi16(red, red)));
    const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
    const __m128i raLow = _mm_unpacklo_epi8(r, opaque), raHigh = _mm_unpackhi_epi8(r, opaque);
    auto* pixels = reinterpret_cast<__m128i*>(o + 4 * x);
    _mm_storeu_si128(pixels, _mm_unpacklo_epi16(bgLow, raLow));
    _mm_storeu_si128(pixels + 1, _mm_unpackhi_epi16(bgLow, raLow));
    _mm_storeu_si128(pixels + 2, _mm_unpacklo_epi16(bgHigh, raHigh));
    _mm_storeu_si128(pixels + 3, _mm_unpackhi_epi16(bgHigh, raHigh));
  }
#endif
  for (; x < width; ++x) {
    const int luma = (ys[x] - f.lumaOffset) * f.luma;
    const int cu = us[x / 2] - 128, cv = vs[x / 2] - 128;
    o[4 * x] = clampByte((luma + f.blueU * cu + 32) >> 6);
    o[4 * x + 1] = clampByte((luma - f.greenU * cu - f.greenV * cv + 32) >> 6);
    o[4 * x + 2] = clampByte((luma + f.redV * cv + 32) >> 6);
    o[4 * x + 3] = 255;
  }
}

#if defined(__x86_64__)
// Thirty-two pixels of two rows (the second may be null) at a time, the
// chroma's terms worked out once for both rows they colour; the same sums
// as SSE2's. Returns the columns done.
__attribute__((target("avx2"))) int rowsToRgb32Avx2(const uchar* y0, const uchar* y1, const uchar* us, const uchar* vs,
                                                    uchar* o0, uchar* o1, int width, const YuvToRgbFactors& f) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i offset = _mm256_set1_epi16(short(f.lumaOffset));
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i rounding = _mm256_set1_epi16(32);
  const __m256i opaque = _mm256_set1_epi8(char(0xFF));
  const __m256i kY = _mm256_set1_epi16(short(f.luma));
  const __m256i kRV = _mm256_set1_epi16(short(f.redV));
  const __m256i kGU = _mm256_set1_epi16(short(f.greenU));
  const __m256i kGV = _mm256_set1_epi16(short(f.greenV));
  const __m256i kBU = _mm256_set1_epi16(short(f.blueU));
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i cu = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(us + x / 2))), half);
    const __m256i cv = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vs + x / 2))), half);
    const __m256i blue = _mm256_mullo_epi16(cu, kBU);
    const __m256i green = _mm256_add_epi16(_mm256_mullo_epi16(cu, kGU), _mm256_mullo_epi16(cv, kGV));
    const __m256i red = _mm256_mullo_epi16(cv, kRV);
    // Each 128-bit lane: the terms of pixels 0-7 and 16-23 (low), 8-15 and
    // 24-31 (high), as the luma unpacks below.
    const __m256i blueLow = _mm256_unpacklo_epi16(blue, blue), blueHigh = _mm256_unpackhi_epi16(blue, blue);
    const __m256i greenLow = _mm256_unpacklo_epi16(green, green), greenHigh = _mm256_unpackhi_epi16(green, green);
    const __m256i redLow = _mm256_unpacklo_epi16(red, red), redHigh = _mm256_unpackhi_epi16(red, red);
    for (int r = 0; r < 2; ++r) {
      const uchar* ys = r == 0 ? y0 : y1;
      if (!ys) break;
      const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys + x));
      const __m256i yLow = _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(luma, zero), offset), kY);
      const __m256i yHigh = _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(luma, zero), offset), kY);
#define HALVIX_PLUS(yv, term) _mm256_srai_epi16(_mm256_adds_epi16(_mm256_adds_epi16(yv, term), rounding), 6)
#define HALVIX_MINUS(yv, term) _mm256_srai_epi16(_mm256_adds_epi16(_mm256_subs_epi16(yv, term), rounding), 6)
      const __m256i b = _mm256_packus_epi16(HALVIX_PLUS(yLow, blueLow), HALVIX_PLUS(yHigh, blueHigh));
      const __m256i g = _mm256_packus_epi16(HALVIX_MINUS(yLow, greenLow), HALVIX_MINUS(yHigh, greenHigh));
      const __m256i rd = _mm256_packus_epi16(HALVIX_PLUS(yLow, redLow), HALVIX_PLUS(yHigh, redHigh));
      const __m256i bgLow = _mm256_unpacklo_epi8(b, g), bgHigh = _mm256_unpackhi_epi8(b, g);
      const __m256i raLow = _mm256_unpacklo_epi8(rd, opaque), raHigh = _mm256_unpackhi_epi8(rd, opaque);
      const __m256i p0 = _mm256_unpacklo_epi16(bgLow, raLow), p1 = _mm256_unpackhi_epi16(bgLow, raLow);
      const __m256i p2 = _mm256_unpacklo_epi16(bgHigh, raHigh), p3 = _mm256_unpackhi_epi16(bgHigh, raHigh);
      auto* pixels = reinterpret_cast<__m256i*>((r == 0 ? o0 : o1) + 4 * x);
      _mm256_storeu_si256(pixels, _mm256_permute2x128_si256(p0, p1, 0x20));
      _mm256_storeu_si256(pixels + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
      _mm256_storeu_si256(pixels + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
      _mm256_storeu_si256(pixels + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
#undef HALVIX_PLUS
#undef HALVIX_MINUS
    }
  }
  return x;
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Eight pixels at a time, each group taken from the eight frame pixels
// from its `starts` on in the order of its `lanes`; a group whose pixels
// lie further apart (a start of -1) and the last few one by one.
__attribute__((target("avx2"))) void spreadAvx2(const quint32* from, const int* columns, const int* starts,
                                                const int* lanes, quint32* out, int width) {
  int i = 0;
  for (int group = 0; i + 8 <= width; i += 8, ++group) {
    const int start = starts[group];
    if (start < 0) {
      for (int k = i; k < i + 8; ++k) out[k] = from[columns[k]];
      continue;
    }
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + start));
    const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + 8 * group));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(pixels, order));
  }
  for (; i < width; ++i) out[i] = from[columns[i]];
}
#endif

// A frame row spread over a row of pixels: pixel i takes the row's
// `columns[i]`. Where the processor can, groups of eight pixels that take
// from within eight columns of each other (any enlargement, and a mirror)
// are moved as one; the plan is made once for the rows of a part.
class RowSpread {
 public:
  // `columns` relative to the row's first; the row is read up to seven
  // pixels past its last, which its buffer must hold.
  static constexpr int kSlack = 7;

  void plan(const std::vector<int>& columns) {
    m_columns = columns.data();
    m_width = int(columns.size());
#if defined(__x86_64__)
    m_grouped = hasAvx2();
    if (!m_grouped) return;
    const int groups = m_width / 8;
    m_starts.resize(size_t(groups));
    m_lanes.resize(size_t(groups) * 8);
    for (int g = 0; g < groups; ++g) {
      const int* group = m_columns + 8 * g;
      const auto [low, high] = std::minmax_element(group, group + 8);
      m_starts[size_t(g)] = *high - *low < 8 ? *low : -1;
      for (int k = 0; k < 8; ++k) m_lanes[size_t(8 * g + k)] = group[k] - *low;
    }
#endif
  }

  void spread(const quint32* from, quint32* out) const {
#if defined(__x86_64__)
    if (m_grouped) {
      spreadAvx2(from, m_columns, m_starts.data(), m_lanes.data(), out, m_width);
      return;
    }
#endif
    for (int i = 0; i < m_width; ++i) out[i] = from[m_columns[i]];
  }

 private:
  const int* m_columns = nullptr;
  int m_width = 0;
  bool m_grouped = false;
  std::vector<int> m_starts;
  std::vector<int> m_lanes;
};

}  // namespace

// Two rows at a time, which share their chroma: AVX2 where the processor
// has it, then SSE2 and the last pixels one by one. A part that starts on
// an odd row takes that row alone, and one that starts on an odd column
// takes that pixel alone (the second of its chroma sample's two), so the
// runs after it start where a chroma sample does.
void i420ToRgb32(const uchar* y, int yStride, const uchar* u, int uStride, const uchar* v, int vStride, uchar* out,
                 int outStride, const QRect& part, const YuvToRgbFactors& f) {
  if (part.isEmpty()) return;
  const int left = part.left(), right = part.left() + part.width();
  for (int row = part.top(); row <= part.bottom();) {
    const bool pair = row % 2 == 0 && row < part.bottom();
    const uchar* y0 = y + qsizetype(row) * yStride;
    const uchar* y1 = pair ? y0 + yStride : nullptr;
    const uchar* us = u + qsizetype(row / 2) * uStride;
    const uchar* vs = v + qsizetype(row / 2) * vStride;
    uchar* o0 = out + qsizetype(row - part.top()) * outStride;
    uchar* o1 = o0 + outStride;
    int x = left;
    if (x % 2 != 0) {
      rowToRgb32(y0 + x, us + x / 2, vs + x / 2, o0, 0, 1, f);
      if (y1) rowToRgb32(y1 + x, us + x / 2, vs + x / 2, o1, 0, 1, f);
      ++x;
    }
    const int width = right - x;
    const int skip = 4 * (x - left);
    int done = 0;
#if defined(__x86_64__)
    if (hasAvx2() && width > 0)
      done = rowsToRgb32Avx2(y0 + x, y1 ? y1 + x : nullptr, us + x / 2, vs + x / 2, o0 + skip, o1 + skip, width, f);
#endif
    rowToRgb32(y0 + x, us + x / 2, vs + x / 2, o0 + skip, done, width, f);
    if (y1) rowToRgb32(y1 + x, us + x / 2, vs + x / 2, o1 + skip, done, width, f);
    row += pair ? 2 : 1;
  }
}

void i420ToRgb32(const uchar* y, int yStride, const uchar* u, int uStride, const uchar* v, int vStride, uchar* out,
                 int outStride, int width, int height, const YuvToRgbFactors& f) {
  i420ToRgb32(y, yStride, u, uStride, v, vStride, out, outStride, QRect(0, 0, width, height), f);
}

namespace {

// The factors of a frame's colour matrix; BT.601 where it names none.
YuvToRgbFactors factorsOf(const GstVideoInfo& info) {
  gdouble kr = 0.299, kb = 0.114;
  if (!gst_video_color_matrix_get_Kr_Kb(info.colorimetry.matrix, &kr, &kb)) {
    kr = 0.299;
    kb = 0.114;
  }
  return YuvToRgbFactors::of(kr, kb, info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255);
}

struct MappedFrame {
  GstSample* sample;
  GstVideoFrame frame;
};

void releaseFrame(void* data) {
  auto* mapped = static_cast<MappedFrame*>(data);
  gst_video_frame_unmap(&mapped->frame);
  gst_sample_unref(mapped->sample);
  delete mapped;
}

}  // namespace

// The RGB frames a renderer turns I420 into: a few kept for the next
// frames of the same size, so a frame costs no allocation of its own. And
// the format of the samples, read from their caps only when the caps change.
struct VideoRgbFrames {
  std::mutex lock;
  std::vector<uchar*> spare;
  size_t bytes = 0;
  GstCaps* caps = nullptr;  // a reference of its own
  GstVideoInfo info;
  YuvToRgbFactors factors;
  ~VideoRgbFrames() {
    for (uchar* b : spare) std::free(b);
    if (caps) gst_caps_unref(caps);
  }
  bool formatOf(GstCaps* sampleCaps, GstVideoInfo& out, YuvToRgbFactors& outFactors) {
    std::lock_guard<std::mutex> hold(lock);
    if (sampleCaps != caps) {
      GstVideoInfo read;
      if (!gst_video_info_from_caps(&read, sampleCaps)) return false;
      gst_caps_replace(&caps, sampleCaps);
      info = read;
      factors = factorsOf(read);
    }
    out = info;
    outFactors = factors;
    return true;
  }
  uchar* take(size_t size) {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (size == bytes && !spare.empty()) {
        uchar* b = spare.back();
        spare.pop_back();
        return b;
      }
      if (size != bytes) {
        for (uchar* b : spare) std::free(b);
        spare.clear();
        bytes = size;
      }
    }
    return static_cast<uchar*>(std::aligned_alloc(64, (size + 63) / 64 * 64));
  }
  void give(uchar* b, size_t size) {
    std::lock_guard<std::mutex> hold(lock);
    if (size == bytes && spare.size() < 3) {
      spare.push_back(b);
      return;
    }
    std::free(b);
  }
};

// The capsfilter before a branch's colour conversion, and the sizes it is
// chosen from: the decoded frames' (read on the streaming thread) and the
// view's; and the shortest time between two frames that go on.
struct VideoRenderer::Shrink {
  GstElement* filter = nullptr;  // a reference of its own
  std::mutex lock;
  QSize input;
  QSize target;
  std::atomic<GstClockTime> interval{0};
  GstClockTime lastKept = GST_CLOCK_TIME_NONE;  // the streaming thread's

  ~Shrink() { gst_object_unref(filter); }

  // Scaled down before the conversion, up after it: the first scaler goes
  // to the smaller of the two sizes, the second takes the rest.
  void apply() {
    GstCaps* caps = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (input.isEmpty() || target.isEmpty()) {
        caps = gst_caps_new_empty_simple("video/x-raw");
      } else {
        const QSize smaller = target.width() <= input.width() && target.height() <= input.height() ? target : input;
        caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, smaller.width(), "height", G_TYPE_INT,
                                   smaller.height(), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
      }
    }
    GstCaps* current = nullptr;
    g_object_get(filter, "caps", &current, nullptr);
    if (!current || !gst_caps_is_equal(current, caps)) g_object_set(filter, "caps", caps, nullptr);
    if (current) gst_caps_unref(current);
    gst_caps_unref(caps);
  }

  // A caps event on its way into the scaler before the filter: the decoded
  // frames' size, before the scaler negotiates for them.
  static GstPadProbeReturn watchInput(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const std::optional<QSize> size = capsEventSize(info);
    if (!size) return GST_PAD_PROBE_OK;
    auto* shrink = static_cast<std::shared_ptr<Shrink>*>(data)->get();
    {
      std::lock_guard<std::mutex> hold(shrink->lock);
      shrink->input = *size;
    }
    shrink->apply();
    return GST_PAD_PROBE_OK;
  }

  // A frame on its way into the scaler (or into the queue before it):
  // dropped when it comes too soon after the last one kept. A frame up to a
  // quarter of the interval early still counts, so a 30 fps source held to
  // 15 keeps every other frame.
  static GstPadProbeReturn pace(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* shrink = static_cast<std::shared_ptr<Shrink>*>(data)->get();
    const GstClockTime interval = shrink->interval.load(std::memory_order_relaxed);
    if (interval == 0) return GST_PAD_PROBE_OK;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const GstClockTime at = buffer ? GST_BUFFER_PTS(buffer) : GST_CLOCK_TIME_NONE;
    if (!GST_CLOCK_TIME_IS_VALID(at)) return GST_PAD_PROBE_OK;
    const GstClockTime last = shrink->lastKept;
    if (GST_CLOCK_TIME_IS_VALID(last) && at >= last && at < last + interval - interval / 4) return GST_PAD_PROBE_DROP;
    shrink->lastKept = at;
    return GST_PAD_PROBE_OK;
  }

  static void release(gpointer data) { delete static_cast<std::shared_ptr<Shrink>*>(data); }
};

// The caps the sink is to take and the size the view asked for, handed from
// the UI thread to the branch's streaming thread, which takes them up where
// frames and events enter the part of the branch that negotiates, between
// two of them. Changed from the UI thread while a scaler negotiated, the
// filter or the sink refused the caps it had just picked and the stream
// stopped ("not-negotiated"), as a window that was resized saw.
struct VideoRenderer::Negotiation {
  GstElement* sink = nullptr;  // a reference of its own
  std::shared_ptr<Shrink> shrink;
  std::mutex lock;
  GstCaps* caps = nullptr;  // the next caps of the sink, owned
  QSize target;
  std::atomic<bool> pending{false};

  ~Negotiation() {
    if (caps) gst_caps_unref(caps);
    gst_object_unref(sink);
  }

  void request(GstCaps* next, QSize size) {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (caps) gst_caps_unref(caps);
      caps = next;
      target = size;
    }
    pending.store(true, std::memory_order_release);
  }

  static GstPadProbeReturn takeUp(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<std::shared_ptr<Negotiation>*>(data)->get();
    if (!self->pending.exchange(false, std::memory_order_acq_rel)) return GST_PAD_PROBE_OK;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
      // Only a caps event starts a negotiation; the others leave it for later.
      if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_CAPS) {
        self->pending.store(true, std::memory_order_release);
        return GST_PAD_PROBE_OK;
      }
    }
    GstCaps* caps = nullptr;
    QSize target;
    {
      std::lock_guard<std::mutex> hold(self->lock);
      caps = std::exchange(self->caps, nullptr);
      target = self->target;
    }
    if (caps) {
      gst_app_sink_set_caps(GST_APP_SINK(self->sink), caps);
      gst_caps_unref(caps);
    }
    if (self->shrink) {
      {
        std::lock_guard<std::mutex> hold(self->shrink->lock);
        self->shrink->target = target;
      }
      self->shrink->apply();
    }
    // The scalers pick the new size as this frame passes.
    if (GstPad* pad = gst_element_get_static_pad(self->sink, "sink")) {
      gst_pad_push_event(pad, gst_event_new_reconfigure());
      gst_object_unref(pad);
    }
    return GST_PAD_PROBE_OK;
  }

  // The scalers and the conversion take whatever comes and make whatever
  // the sink takes, so a new size is settled among them: what comes before
  // them is not asked to negotiate again. Before a queue, it would ask on a
  // thread of its own while these change, and could find no caps at all.
  static GstPadProbeReturn keepReconfigureHere(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    return event && GST_EVENT_TYPE(event) == GST_EVENT_RECONFIGURE ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
  }

  static void release(gpointer data) { delete static_cast<std::shared_ptr<Negotiation>*>(data); }
};

namespace {

// Where data enters the run of elements ending at `pad` that is the
// renderer's own and one streaming thread drives: the source pad of the
// queue (or of the tee, whose other branches are not ours) before them, or
// the sink pad of the first of them (a reference).
GstPad* negotiationEntry(GstPad* pad) {
  GstPad* entry = GST_PAD(gst_object_ref(pad));
  for (int step = 0; step < 32; ++step) {
    GstPad* peer = gst_pad_get_peer(entry);
    if (!peer) break;
    GstElement* element = gst_pad_get_parent_element(peer);
    if (!element) {  // the edge of a bin
      gst_object_unref(peer);
      break;
    }
    GstElementFactory* factory = gst_element_get_factory(element);
    const gchar* kind = factory ? GST_OBJECT_NAME(factory) : "";
    if (g_strcmp0(kind, "queue") == 0 || g_strcmp0(kind, "tee") == 0) {
      gst_object_unref(element);
      gst_object_unref(entry);
      return peer;
    }
    GstPad* before = gst_element_get_static_pad(element, "sink");
    gst_object_unref(element);
    gst_object_unref(peer);
    if (!before) break;  // a source
    gst_object_unref(entry);
    entry = before;
  }
  return entry;
}

// The sink pad of the queue feeding `pad`, or `pad` itself (a reference
// either way).
GstPad* paceBefore(GstPad* pad) {
  GstPad* result = GST_PAD(gst_object_ref(pad));
  if (GstPad* peer = gst_pad_get_peer(pad)) {
    if (GstElement* element = gst_pad_get_parent_element(peer)) {
      GstElementFactory* factory = gst_element_get_factory(element);
      if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "queue") == 0) {
        if (GstPad* queueSink = gst_element_get_static_pad(element, "sink")) {
          gst_object_unref(result);
          result = queueSink;
        }
      }
      gst_object_unref(element);
    }
    gst_object_unref(peer);
  }
  return result;
}

}  // namespace

// A frame handed to the UI thread: an RGB image, or a decoded I420 sample
// kept mapped until the frame is turned to RGB or let go.
struct VideoFrame::Data {
  QSize size;
  qint64 key = 0;
  QImage rgb;
  GstSample* sample = nullptr;  // planar: a reference of its own, mapped into `planes`
  GstVideoFrame planes{};
  YuvToRgbFactors factors;
  std::shared_ptr<VideoRgbFrames> pool;

  ~Data() { releasePlanes(); }
  void releasePlanes() {
    if (!sample) return;
    gst_video_frame_unmap(&planes);
    gst_sample_unref(sample);
    sample = nullptr;
  }
  static qint64 nextKey() {
    // Apart from the images' cache keys (an image's serial times 2^32).
    static std::atomic<qint64> serial{qint64(1) << 62};
    return ++serial;
  }
  const uchar* plane(int i) const { return static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&planes, i)); }
  int stride(int i) const { return GST_VIDEO_FRAME_PLANE_STRIDE(&planes, i); }
};

namespace {

struct HeldRgbFrame {
  std::shared_ptr<VideoRgbFrames> frames;
  uchar* data;
  size_t bytes;
};

void releaseRgbFrame(void* data) {
  auto* held = static_cast<HeldRgbFrame*>(data);
  held->frames->give(held->data, held->bytes);
  delete held;
}

// An RGB image of `size` in a buffer of `pool` (given back when the image
// goes); null when there is no memory for it.
QImage pooledImage(const std::shared_ptr<VideoRgbFrames>& pool, QSize size, uchar*& pixels) {
  const int stride = size.width() * 4;
  const size_t bytes = size_t(stride) * size_t(size.height());
  pixels = pool->take(bytes);
  if (!pixels) return QImage();
  return QImage(pixels, size.width(), size.height(), stride, QImage::Format_RGB32, releaseRgbFrame,
                new HeldRgbFrame{pool, pixels, bytes});
}

bool takesStraightPixels(QImage::Format format) {
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied ||
         format == QImage::Format_ARGB32;
}

}  // namespace

VideoFrame::VideoFrame(const QImage& image) {
  if (image.isNull()) return;
  m_data = std::make_shared<Data>();
  m_data->size = image.size();
  m_data->key = image.cacheKey();
  m_data->rgb = image;
}

QSize VideoFrame::size() const { return m_data ? m_data->size : QSize(); }

qint64 VideoFrame::key() const { return m_data ? m_data->key : 0; }

bool VideoFrame::isPlanar() const { return m_data && m_data->sample; }

const QImage& VideoFrame::image() const {
  static const QImage none;
  if (!m_data) return none;
  Data& d = *m_data;
  if (d.sample) {
    uchar* rgb = nullptr;
    QImage image = pooledImage(d.pool, d.size, rgb);
    if (!rgb) return none;
    i420ToRgb32(d.plane(0), d.stride(0), d.plane(1), d.stride(1), d.plane(2), d.stride(2), rgb, d.size.width() * 4,
                d.size.width(), d.size.height(), d.factors);
    d.rgb = image;
    d.releasePlanes();
  }
  return d.rgb;
}

bool VideoFrame::writeRgb32(uchar* out, int outStride) const {
  if (!m_data) return false;
  const Data& d = *m_data;
  if (d.sample) {
    i420ToRgb32(d.plane(0), d.stride(0), d.plane(1), d.stride(1), d.plane(2), d.stride(2), out, outStride,
                d.size.width(), d.size.height(), d.factors);
    return true;
  }
  const QImage rgb = d.rgb.convertToFormat(QImage::Format_RGB32);
  if (rgb.isNull()) return false;
  for (int y = 0; y < rgb.height(); ++y)
    std::memcpy(out + qsizetype(y) * outStride, rgb.constScanLine(y), size_t(rgb.width()) * 4);
  return true;
}

bool VideoFrame::paintStraight(QPainter& painter, const QRectF& drawn, const QRectF& clip, bool mirrored) const {
  if (!isPlanar() || painter.hasClipping() || painter.opacity() < 1) return false;
  const QPainter::CompositionMode mode = painter.compositionMode();
  if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) return false;
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  // The image the engine paints on: written in place, so never one whose
  // pixels another image shares.
  auto* target = static_cast<QImage*>(device);
  if (!takesStraightPixels(target->format()) || !target->isDetached()) return false;
  const QTransform& transform = painter.deviceTransform();
  if (transform.type() > QTransform::TxScale || transform.m11() <= 0 || transform.m22() <= 0) return false;
  const QRectF mapped = transform.mapRect(drawn);
  const Data& d = *m_data;
  // The pixels whose centres lie in the drawn box.
  const QRect at(QPoint(int(std::ceil(mapped.left() - 0.5)), int(std::ceil(mapped.top() - 0.5))),
                 QPoint(int(std::ceil(mapped.right() - 0.5)) - 1, int(std::ceil(mapped.bottom() - 0.5)) - 1));
  if (at.isEmpty()) return true;
  const bool own = !mirrored && at.size() == d.size && std::abs(mapped.left() - at.left()) <= 0.01 &&
                   std::abs(mapped.top() - at.top()) <= 0.01 && std::abs(mapped.width() - at.width()) <= 0.01 &&
                   std::abs(mapped.height() - at.height()) <= 0.01;
  // What the engine may paint now (the system clip, in the image's
  // pixels; none when the painter paints the whole image), within `clip`.
  QRegion region = engine->systemClip();
  if (region.isEmpty()) region = QRegion(target->rect());
  region &= QRegion(at) & QRegion(transform.mapRect(clip).toAlignedRect() & target->rect());
  const int stride = int(target->bytesPerLine());
  uchar* pixels = target->bits();
  if (own) {
    for (const QRect& part : region) {
      uchar* out = pixels + qsizetype(part.top()) * stride + 4 * qsizetype(part.left());
      i420ToRgb32(d.plane(0), d.stride(0), d.plane(1), d.stride(1), d.plane(2), d.stride(2), out, stride,
                  part.translated(-at.topLeft()), d.factors);
    }
    return true;
  }
  // Scaled: the frame's column and row under each pixel's centre. A row of
  // the frame is turned once into `row` (the columns the part takes), then
  // spread over the part's pixels; the next pixel rows it also fills copy
  // the first.
  thread_local std::vector<int> columns;
  thread_local std::vector<quint32> row;
  thread_local RowSpread spread;
  const double xScale = d.size.width() / mapped.width();
  const double yScale = d.size.height() / mapped.height();
  const auto sourceOf = [](int pixel, double origin, double scale, int size) {
    return std::clamp(int(std::floor((pixel + 0.5 - origin) * scale)), 0, size - 1);
  };
  for (const QRect& part : region) {
    columns.resize(size_t(part.width()));
    int first = d.size.width(), last = 0;
    for (int i = 0; i < part.width(); ++i) {
      int x = sourceOf(part.left() + i, mapped.left(), xScale, d.size.width());
      if (mirrored) x = d.size.width() - 1 - x;
      columns[size_t(i)] = x;
      first = std::min(first, x);
      last = std::max(last, x);
    }
    for (int& x : columns) x -= first;
    const int rowWidth = last - first + 1;
    row.resize(size_t(rowWidth + RowSpread::kSlack));
    spread.plan(columns);
    int shown = -1;
    for (int y = part.top(); y <= part.bottom(); ++y) {
      auto* out = reinterpret_cast<quint32*>(pixels + qsizetype(y) * stride + 4 * qsizetype(part.left()));
      const int source = sourceOf(y, mapped.top(), yScale, d.size.height());
      if (source == shown) {
        std::memcpy(out, reinterpret_cast<const uchar*>(out) - stride, size_t(part.width()) * 4);
        continue;
      }
      i420ToRgb32(d.plane(0), d.stride(0), d.plane(1), d.stride(1), d.plane(2), d.stride(2),
                  reinterpret_cast<uchar*>(row.data()), rowWidth * 4, QRect(first, source, rowWidth, 1), d.factors);
      spread.spread(row.data(), out);
      shown = source;
    }
  }
  return true;
}

struct VideoRendererSink {
  // Runs on the appsink's streaming thread. The connection stops its pipeline
  // before its renderers go, so `data` is alive here; the queued delivery is
  // dropped by Qt when the renderer is gone by then.
  static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    auto* renderer = static_cast<VideoRenderer*>(data);
    renderer->m_arrived.fetch_add(1, std::memory_order_relaxed);
    if (!(renderer->m_watch.load(std::memory_order_acquire) & 1)) {
      if (GstCaps* caps = gst_sample_get_caps(sample)) {
        GstVideoInfo info;
        if (gst_video_info_from_caps(&info, caps))
          renderer->noteFrameSize(QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)));
      }
      renderer->m_frames.fetch_add(1, std::memory_order_relaxed);
      gst_sample_unref(sample);
      return GST_FLOW_OK;
    }
    if (renderer->m_pending.exchange(true)) {
      gst_sample_unref(sample);  // the UI thread has not taken the last one
      return GST_FLOW_OK;
    }
    GstVideoInfo info;
    YuvToRgbFactors factors;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    const bool known = buffer && caps && renderer->m_rgbFrames->formatOf(caps, info, factors);
    if (known && GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_I420) {
      deliverI420(renderer, sample, buffer, info, factors);
      return GST_FLOW_OK;
    }
    auto* mapped = new MappedFrame{sample, {}};
    if (!known || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx ||
        !gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
      gst_sample_unref(sample);
      delete mapped;
      renderer->m_pending = false;
      return GST_FLOW_OK;
    }
    // BGRx in memory is QImage's RGB32 on a little-endian machine.
    const QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)),
                       GST_VIDEO_FRAME_WIDTH(&mapped->frame), GST_VIDEO_FRAME_HEIGHT(&mapped->frame),
                       GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0), QImage::Format_RGB32, releaseFrame,
                       mapped);
    post(renderer, VideoFrame(image));
    return GST_FLOW_OK;
  }

  static void post(VideoRenderer* renderer, const VideoFrame& frame) {
    QMetaObject::invokeMethod(
        renderer, [renderer, frame] { renderer->deliver(frame); }, Qt::QueuedConnection);
  }

  // A decoded frame goes as it is, its buffer mapped until the frame is
  // drawn or turned to RGB; or, while someone listens for RGB images,
  // turned here in one pass into a frame of the renderer's own, and the
  // decoded buffer goes back at once.
  static void deliverI420(VideoRenderer* renderer, GstSample* sample, GstBuffer* buffer, GstVideoInfo& info,
                          const YuvToRgbFactors& factors) {
    auto data = std::make_shared<VideoFrame::Data>();
    if (!gst_video_frame_map(&data->planes, &info, buffer, GST_MAP_READ)) {
      gst_sample_unref(sample);
      renderer->m_pending = false;
      return;
    }
    data->sample = sample;
    data->size = QSize(GST_VIDEO_FRAME_WIDTH(&data->planes), GST_VIDEO_FRAME_HEIGHT(&data->planes));
    data->key = VideoFrame::Data::nextKey();
    data->factors = factors;
    data->pool = renderer->m_rgbFrames;
    const VideoFrame frame(std::move(data));
    if (renderer->m_rgbWanted.load(std::memory_order_relaxed) && frame.image().isNull()) {
      renderer->m_pending = false;
      return;
    }
    post(renderer, frame);
  }
};

VideoRenderer::VideoRenderer(QString id, QString sourceTrackId, QObject* parent)
    : QObject(parent), m_id(std::move(id)), m_source(std::move(sourceTrackId)), m_rgbFrames(std::make_shared<VideoRgbFrames>()) {}

VideoRenderer::~VideoRenderer() { dispose(); }

void VideoRenderer::releaseSpareFrames() {
  std::lock_guard<std::mutex> hold(m_rgbFrames->lock);
  for (uchar* b : m_rgbFrames->spare) std::free(b);
  m_rgbFrames->spare.clear();
}

void VideoRenderer::attach(void* appsink) {
  // A connection that restarted hands the renderer its new branch's sink.
  if (m_sink && m_sink != appsink) {
    GstAppSinkCallbacks none{};
    gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &none, nullptr, nullptr);
  }
  m_sink = appsink;
  m_shrink.reset();
  m_negotiation.reset();
  if (GstObject* bin = gst_object_get_parent(GST_OBJECT(appsink))) {
    const QByteArray name = QByteArray(GST_OBJECT_NAME(appsink)) + "-shrink";
    if (GstElement* filter = gst_bin_get_by_name(GST_BIN(bin), name.constData())) {
      m_shrink = std::make_shared<Shrink>();
      m_shrink->filter = filter;
      // The decoded size is read where the frames enter the scaler before
      // the filter (what leaves it is already of the filter's size).
      GstPad* sink = nullptr;
      if (GstPad* filterSink = gst_element_get_static_pad(filter, "sink")) {
        if (GstPad* scalerSrc = gst_pad_get_peer(filterSink)) {
          if (GstElement* scaler = gst_pad_get_parent_element(scalerSrc)) {
            sink = gst_element_get_static_pad(scaler, "sink");
            gst_object_unref(scaler);
          }
          gst_object_unref(scalerSrc);
        }
        gst_object_unref(filterSink);
      }
      if (sink) {
        // Frames that passed before the probe came: their size is the pad's.
        if (GstCaps* caps = gst_pad_get_current_caps(sink)) {
          const GstStructure* s = gst_caps_get_structure(caps, 0);
          int width = 0, height = 0;
          if (s && gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height))
            m_shrink->input = QSize(width, height);
          gst_caps_unref(caps);
        }
        gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &Shrink::watchInput,
                          new std::shared_ptr<Shrink>(m_shrink), &Shrink::release);
        // Frames are dropped before a queue in front of the scaler, so those
        // that would not go on never cross to its thread.
        GstPad* paced = paceBefore(sink);
        gst_pad_add_probe(paced, GST_PAD_PROBE_TYPE_BUFFER, &Shrink::pace, new std::shared_ptr<Shrink>(m_shrink),
                          &Shrink::release);
        gst_object_unref(paced);
        gst_object_unref(sink);
      }
    }
    gst_object_unref(bin);
  }
  m_negotiation = std::make_shared<Negotiation>();
  m_negotiation->sink = GST_ELEMENT(gst_object_ref(appsink));
  m_negotiation->shrink = m_shrink;
  // From the filter on when there is one: it and the scaler before it
  // negotiate too.
  GstPad* last = m_shrink ? gst_element_get_static_pad(m_shrink->filter, "sink")
                          : gst_element_get_static_pad(GST_ELEMENT(appsink), "sink");
  if (last) {
    GstPad* entry = negotiationEntry(last);
    gst_pad_add_probe(entry,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                      GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &Negotiation::takeUp, new std::shared_ptr<Negotiation>(m_negotiation), &Negotiation::release);
    gst_pad_add_probe(entry, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, &Negotiation::keepReconfigureHere, nullptr, nullptr);
    gst_object_unref(entry);
    gst_object_unref(last);
  }
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &VideoRendererSink::onSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &callbacks, this, nullptr);
  applyCaps();
}

void VideoRenderer::setTargetSize(QSize size) {
  if (size == m_target) return;
  m_target = size;
  applyCaps();
}

void VideoRenderer::setEnlarges(bool enlarges) {
  if (enlarges == m_enlarges) return;
  m_enlarges = enlarges;
  applyCaps();
}

void VideoRenderer::setMaxFrameRate(int fps) {
  fps = std::max(0, fps);
  if (fps == m_maxFps) return;
  m_maxFps = fps;
  if (m_shrink) m_shrink->interval.store(fps > 0 ? GST_SECOND / GstClockTime(fps) : 0, std::memory_order_relaxed);
}

void VideoRenderer::applyCaps() {
  if (!m_sink) return;
  // A branch of the calls' shape takes I420 as it comes (turned to RGB
  // here), or BGRx from whatever else its source gives.
  GstCaps* caps = m_shrink ? gst_caps_from_string("video/x-raw,format=(string){I420,BGRx}")
                           : gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
  // Held to the target by the sink's caps, the scaler after the
  // conversion makes up what the one before it would not enlarge.
  if (m_target.isValid() && !m_target.isEmpty() && (m_enlarges || !m_shrink)) {
    gst_caps_set_simple(caps, "width", G_TYPE_INT, m_target.width(), "height", G_TYPE_INT, m_target.height(),
                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  }
  if (m_shrink) m_shrink->interval.store(m_maxFps > 0 ? GST_SECOND / GstClockTime(m_maxFps) : 0, std::memory_order_relaxed);
  m_negotiation->request(caps, m_target);
}

void VideoRenderer::detach() {
  if (m_sink) {
    GstAppSinkCallbacks none{};
    gst_app_sink_set_callbacks(GST_APP_SINK(m_sink), &none, nullptr, nullptr);
  }
  m_sink = nullptr;
  m_shrink.reset();
  m_negotiation.reset();
}

void VideoRenderer::dispose() {
  if (m_disposed) return;
  m_disposed = true;
  detach();
}

QSize VideoRenderer::frameSize() const {
  const std::uint64_t packed = m_frameSize.load(std::memory_order_relaxed);
  return packed ? QSize(int(packed >> 32), int(packed & 0xffffffffu)) : QSize();
}

void VideoRenderer::noteFrameSize(QSize size) {
  if (size.isEmpty()) return;
  m_frameSize.store((std::uint64_t(std::uint32_t(size.width())) << 32) | std::uint32_t(size.height()),
                    std::memory_order_relaxed);
}

// Called with Qt's connection lock held, possibly on another thread: it
// only marks the renderer watched.
void VideoRenderer::connectNotify(const QMetaMethod& signal) {
  QObject::connectNotify(signal);
  std::uint64_t seen = m_watch.load(std::memory_order_relaxed);
  while (!m_watch.compare_exchange_weak(seen, (seen | 1) + 2, std::memory_order_release, std::memory_order_relaxed)) {
  }
}

void VideoRenderer::deliver(const VideoFrame& arrived) {
  // The streaming thread turns the next frames to RGB only for a listener;
  // told before it may take the next one.
  static const QMetaMethod rgbSignal = QMetaMethod::fromSignal(&VideoRenderer::frame);
  static const QMetaMethod arrivedSignal = QMetaMethod::fromSignal(&VideoRenderer::frameArrived);
  std::uint64_t watch = m_watch.load(std::memory_order_acquire);
  const bool rgb = !m_disposed && isSignalConnected(rgbSignal);
  if (!rgb && !isSignalConnected(arrivedSignal)) m_watch.compare_exchange_strong(watch, watch & ~std::uint64_t(1));
  m_rgbWanted.store(rgb, std::memory_order_relaxed);
  m_pending = false;
  if (m_disposed) return;
  noteFrameSize(arrived.size());
  m_frames.fetch_add(1, std::memory_order_relaxed);
  emit frameArrived(arrived);
  if (rgb) emit frame(arrived.image());
}
