/*
 * Reads and writes the stored list of drafts and turns a draft into an upload. read sorts each
 * stored entry into drafts, when readEntry accepts it, or into kept, when it does not; write puts
 * both back. A draft read from the store carries its entry in stored, and the edited flag decides
 * between writing that entry as it was and laying the draft's fields over it. Code that changes
 * such a draft must therefore set edited, or the change is lost on the next write.
 */
#include "features/ai_models/presentation/controller/pending_drafts.h"

#include <algorithm>
#include <stdexcept>

PendingUpload PendingDraft::toUpload() const {
  PendingUpload u;
  u.label = label;
  u.type = type;
  u.points = points;
  u.imageBytes = bytes;
  u.imageWidth = drawSize.width();
  u.imageHeight = drawSize.height();
  u.shape = shape;
  u.color = colorHex;
  u.opacity = opacity;
  return u;
}

namespace {

class DraftEntryError : public std::runtime_error {
public:
  DraftEntryError() : std::runtime_error("malformed draft entry") {}
};

// Missing and null read as empty; a value of another kind throws, which sends the whole entry to
// kept.
QString draftText(const OrderedJson& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || it->is_null()) return {};
  if (!it->is_string()) throw DraftEntryError();
  return QString::fromStdString(it->get<std::string>());
}

std::optional<double> draftNumber(const OrderedJson& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw DraftEntryError();
  return it->get<double>();
}

PendingDraft readEntry(const OrderedJson& o) {
  PendingDraft d;
  d.label = draftText(o, "label");
  d.type = draftText(o, "type");
  const QString image = draftText(o, "image");
  if (d.label.isEmpty() || d.type.isEmpty() || image.isEmpty()) throw DraftEntryError();
  // Strict decoding, so that a damaged image keeps its entry out of the drafts instead of turning
  // into wrong bytes.
  const auto decoded = QByteArray::fromBase64Encoding(image.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) throw DraftEntryError();
  d.bytes = decoded.decoded;
  if (const auto it = o.find("points"); it != o.end() && !it->is_null()) {
    if (!it->is_array()) throw DraftEntryError();
    for (const OrderedJson& p : *it) {
      if (!p.is_object()) continue;
      const auto x = draftNumber(p, "x");
      const auto y = draftNumber(p, "y");
      if (!x || !y) throw DraftEntryError();
      d.points.append(Point{*x, *y});
    }
  }
  d.drawSize = QSizeF(draftNumber(o, "drawWidth").value_or(0), draftNumber(o, "drawHeight").value_or(0));
  const QString shape = draftText(o, "shape");
  d.shape = shape.isEmpty() ? PendingDraftsCodec::shapeFor(d.type) : shape;
  // colorHex goes before color; with neither, the draft keeps its default "#00FF00".
  QString color = draftText(o, "colorHex");
  if (color.isEmpty()) color = draftText(o, "color");
  if (!color.isEmpty()) d.colorHex = color;
  d.opacity = draftNumber(o, "opacity").value_or(0.3);
  d.editingId = draftText(o, "editingId");
  d.stored = o;
  return d;
}

std::string draftStd(const QString& s) { return s.toStdString(); }

OrderedJson entryOf(const PendingDraft& d) {
  // An edited draft starts from its stored entry, so members unknown here survive the rewrite; a
  // new one starts from an empty object.
  const bool hasStored = d.stored && d.stored->is_object();
  if (hasStored && !d.edited) return *d.stored;
  OrderedJson o = hasStored ? *d.stored : OrderedJson::object();
  OrderedJson points = OrderedJson::array();
  for (const Point& p : d.points) {
    OrderedJson point = OrderedJson::object();
    point["x"] = p.x;
    point["y"] = p.y;
    points.push_back(std::move(point));
  }
  o["label"] = draftStd(d.label);
  o["type"] = draftStd(d.type);
  // The image goes in as it is written out (PendingDraftsCodec::write).
  o["image"] = "@halvix-image@";
  o["points"] = std::move(points);
  o["drawWidth"] = d.drawSize.width();
  o["drawHeight"] = d.drawSize.height();
  o["shape"] = draftStd(d.shape);
  // Another writer's colour member keeps its name.
  const bool namedColor = hasStored && !o.contains("colorHex") && o.contains("color");
  o[namedColor ? "color" : "colorHex"] = draftStd(d.colorHex);
  o["opacity"] = d.opacity;
  // Erased when the draft has no id, since the stored entry used as the base may still hold one.
  if (d.isUpdate())
    o["editingId"] = draftStd(d.editingId);
  else
    o.erase("editingId");
  return o;
}

}  // namespace

namespace PendingDraftsCodec {

QString shapeFor(const QString& type) {
  return type.toLower() == u"face" ? QStringLiteral("box") : QStringLiteral("region");
}

StoredDrafts read(const QByteArray& text) {
  StoredDrafts out;
  const std::optional<OrderedJson> doc = OrderedJsonIo::parse(text);
  if (!doc || !doc->is_array()) {
    out.readable = false;
    return out;
  }
  for (const OrderedJson& entry : *doc) {
    if (!entry.is_object()) {
      out.kept.append(entry);
      continue;
    }
    try {
      out.drafts.append(readEntry(entry));
    } catch (const DraftEntryError&) {
      // Another writer's entry, or a damaged one: kept as it is.
      out.kept.append(entry);
    } catch (const OrderedJson::exception&) {
      // A member nlohmann cannot convert: the entry is kept as it is, like any other we cannot read.
      out.kept.append(entry);
    }
  }
  return out;
}

QByteArray write(const QList<PendingDraft>& drafts, const QList<OrderedJson>& kept) {
  // Images are megabytes of base64, which needs no escaping: each entry is
  // written with a stand-in for its image, and the image spliced in.
  static const QByteArray marker = QByteArrayLiteral("\"image\":\"@halvix-image@\"");
  QByteArray out("[");
  auto splice = [&](const OrderedJson& shell, const char* image, qsizetype size) {
    // out starts as "[", so a size above 1 means an entry is already there and a comma is due.
    if (out.size() > 1) out += ',';
    const QByteArray text = OrderedJsonIo::toBytes(shell);
    // The marker has bare quotes, which inside a JSON text would be escaped, so a label with the
    // same words cannot match. The match is byte for byte, so toBytes must write the member
    // without spaces.
    const qsizetype at = text.indexOf(marker);
    out += text.left(at);
    out += "\"image\":\"";
    out.append(image, size);
    out += '"';
    out += text.mid(at + marker.size());
  };
  auto append = [&](const OrderedJson& entry) {
    const auto image = entry.is_object() ? entry.find("image") : entry.end();
    const std::string* value = image != entry.end() && image->is_string() ? &image->get_ref<const std::string&>() : nullptr;
    // A stored entry's image is taken as it was read and may hold any text. It is spliced in raw
    // only when it has no quote, backslash or control character; otherwise the serializer writes
    // the whole entry and does the escaping.
    const bool plain = value && std::all_of(value->begin(), value->end(), [](char c) {
                         return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
                       });
    if (!plain) {
      if (out.size() > 1) out += ',';
      out += OrderedJsonIo::toBytes(entry);
      return;
    }
    OrderedJson shell = entry;
    shell["image"] = "@halvix-image@";
    splice(shell, value->data(), static_cast<qsizetype>(value->size()));
  };
  for (const PendingDraft& d : drafts) {
    // An unchanged draft goes out with its own stored image text, without encoding the bytes
    // again.
    if (d.stored && d.stored->is_object() && !d.edited) {
      append(*d.stored);
      continue;
    }
    const QByteArray base64 = d.bytes.toBase64();
    splice(entryOf(d), base64.constData(), base64.size());
  }
  for (const OrderedJson& k : kept) append(k);
  out += ']';
  return out;
}

}  // namespace PendingDraftsCodec
