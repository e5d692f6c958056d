#!/usr/bin/env python3
"""Vision helper of the Halvix desktop client.

Reads one JSON command per line on standard input and answers each with one
JSON line on standard output, echoing the command's "id". Nothing else is
written to standard output; diagnostics go to standard error. Runs on the
system's OpenCV (cv2) and NumPy.

Environment:
  HALVIX_PICTURES_ROOT    folder of labelled face pictures (one folder per
                          label with its metadata.json)
  HALVIX_MODELS_ROOT      folder with w600k_r50.onnx and, when present,
                          face_detection_yunet_2023mar.onnx
  HALVIX_FACE_EMBEDDINGS  file the computed face embeddings are written to
  HALVIX_FACE_DEBUG       "1" logs every step to standard error

Faces are found with YuNet when its file is there, else with the Haar
cascade of opencv-data. They are told apart by the recognition model of
HALVIX_MODELS_ROOT when it is there, else by OpenCV's LBPH recogniser
(cv2.face), trained at each reload on the labelled pictures themselves, so
no model has to be downloaded.

Models named by a command's "model_url" are fetched over https only, must be
ONNX files, and are run by OpenCV's dnn module: nothing pickled and no code
from the network is ever loaded.
"""

import base64
import json
import os
import sys
import tempfile
import urllib.parse
import urllib.request

import cv2
import numpy as np

PICTURES_ROOT = os.environ.get("HALVIX_PICTURES_ROOT", "")
MODELS_ROOT = os.environ.get("HALVIX_MODELS_ROOT", "")
EMBEDDINGS_PATH = os.environ.get("HALVIX_FACE_EMBEDDINGS", "")
DEBUG = os.environ.get("HALVIX_FACE_DEBUG", "0") == "1"

RECOGNIZER_FILE = "w600k_r50.onnx"
DETECTOR_FILE = "face_detection_yunet_2023mar.onnx"
MATCH_THRESHOLD = 0.45
# LBPH answers a distance (0 for the same picture): a face this close or
# closer to a labelled one is that person. Crops of one photograph land near
# 40, faces of other people past 110.
LBPH_THRESHOLD = 80.0
LBPH_FACE_SIDE = 128
HF_HOSTS = ("huggingface.co", "hf.co")
MAX_MODEL_BYTES = 1024 * 1024 * 1024
HAAR_DIRS = ["/usr/share/opencv4/haarcascades", "/usr/share/opencv/haarcascades"]
if getattr(cv2, "data", None) is not None and getattr(cv2.data, "haarcascades", None):
    HAAR_DIRS.append(cv2.data.haarcascades)

# The five landmarks of an aligned 112 x 112 face (eyes, nose, mouth corners).
ARC_TEMPLATE = np.array(
    [[38.2946, 51.6963], [73.5318, 51.5014], [56.0252, 71.7366], [41.5493, 92.3655], [70.7299, 92.2041]],
    dtype=np.float32,
)


def log(message):
    print("[vision-helper] " + str(message), file=sys.stderr, flush=True)


def debug(message):
    if DEBUG:
        log(message)


def haar(name):
    for folder in HAAR_DIRS:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            cascade = cv2.CascadeClassifier(path)
            if not cascade.empty():
                return cascade
    return None


class Faces:
    """Finds faces and turns each into an embedding."""

    def __init__(self):
        self.recognizer = None
        self.yunet = None
        self.cascade = haar("haarcascade_frontalface_default.xml")
        face_module = getattr(cv2, "face", None)
        self.lbph_available = face_module is not None and hasattr(face_module, "LBPHFaceRecognizer_create")
        recognizer = os.path.join(MODELS_ROOT, RECOGNIZER_FILE)
        if os.path.isfile(recognizer):
            try:
                self.recognizer = cv2.dnn.readNetFromONNX(recognizer)
            except cv2.error as e:
                log("recogniser not loaded: %s" % e)
        detector = os.path.join(MODELS_ROOT, DETECTOR_FILE)
        if os.path.isfile(detector) and hasattr(cv2, "FaceDetectorYN"):
            try:
                self.yunet = cv2.FaceDetectorYN.create(detector, "", (320, 320), 0.6, 0.3, 5000)
            except cv2.error as e:
                log("YuNet not loaded, using the Haar cascade: %s" % e)
                self.yunet = None

    def detect(self, image):
        """Faces as (x, y, w, h, landmarks or None, score), in pixels."""
        height, width = image.shape[:2]
        if self.yunet is not None:
            try:
                self.yunet.setInputSize((width, height))
                _, found = self.yunet.detect(image)
                faces = []
                for row in found if found is not None else []:
                    x, y, w, h = [float(v) for v in row[:4]]
                    marks = np.array(row[4:14], dtype=np.float32).reshape(5, 2)
                    faces.append((x, y, w, h, marks, float(row[14])))
                return faces
            except cv2.error as e:
                log("YuNet failed, using the Haar cascade: %s" % e)
                self.yunet = None
        if self.cascade is None:
            return []
        gray = cv2.equalizeHist(cv2.cvtColor(image, cv2.COLOR_BGR2GRAY))
        least = max(24, min(width, height) // 12)
        found = self.cascade.detectMultiScale(gray, 1.1, 5, minSize=(least, least))
        return [(float(x), float(y), float(w), float(h), None, 1.0) for (x, y, w, h) in found]

    def engine(self):
        """What tells faces apart: "model", "lbph" or "" (nothing)."""
        if self.recognizer is not None:
            return "model"
        return "lbph" if self.lbph_available else ""

    def chip(self, image, face):
        """The face as LBPH reads it: a square of grey, its contrast evened out."""
        x, y, w, h = face[:4]
        side = max(1, int(round(max(w, h))))
        cx, cy = x + w / 2.0, y + h / 2.0
        x0, y0 = int(round(cx - side / 2.0)), int(round(cy - side / 2.0))
        gray = cv2.cvtColor(image, cv2.COLOR_BGR2GRAY) if image.ndim == 3 else image
        padded = cv2.copyMakeBorder(gray, side, side, side, side, cv2.BORDER_REPLICATE)
        square = padded[y0 + side:y0 + 2 * side, x0 + side:x0 + 2 * side]
        return cv2.equalizeHist(cv2.resize(square, (LBPH_FACE_SIDE, LBPH_FACE_SIDE), interpolation=cv2.INTER_AREA))

    def embed(self, image, face):
        if self.recognizer is None:
            return None
        x, y, w, h, marks, _ = face
        if marks is not None:
            matrix, _ = cv2.estimateAffinePartial2D(marks, ARC_TEMPLATE, method=cv2.LMEDS)
            if matrix is None:
                return None
            chip = cv2.warpAffine(image, matrix, (112, 112), borderMode=cv2.BORDER_REPLICATE)
        else:
            side = max(w, h)
            cx, cy = x + w / 2.0, y + h / 2.0
            x0, y0, s = int(round(cx - side / 2)), int(round(cy - side / 2)), max(1, int(round(side)))
            padded = cv2.copyMakeBorder(image, s, s, s, s, cv2.BORDER_REPLICATE)
            chip = cv2.resize(padded[y0 + s:y0 + 2 * s, x0 + s:x0 + 2 * s], (112, 112))
        blob = cv2.dnn.blobFromImage(chip, 1.0 / 127.5, (112, 112), (127.5, 127.5, 127.5), swapRB=True)
        self.recognizer.setInput(blob)
        vector = np.asarray(self.recognizer.forward(), dtype=np.float32).flatten()
        norm = float(np.linalg.norm(vector))
        return vector / norm if norm > 0 else None


def decode_image(text):
    if not isinstance(text, str) or not text:
        raise ValueError("no image")
    data = np.frombuffer(base64.b64decode(text, validate=False), dtype=np.uint8)
    image = cv2.imdecode(data, cv2.IMREAD_COLOR)
    if image is None:
        raise ValueError("the image does not decode")
    return image


def unit_box(x1, y1, x2, y2, width, height):
    def clip(v):
        return float(min(1.0, max(0.0, v)))

    return {"x1": clip(x1 / width), "y1": clip(y1 / height), "x2": clip(x2 / width), "y2": clip(y2 / height)}


def write_private_json(path, value):
    """Writes `value` to `path` at once, readable by the user only."""
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(prefix=".embeddings-", dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            json.dump(value, out, separators=(",", ":"))
            out.flush()
            os.fsync(out.fileno())
        os.chmod(temporary, 0o600)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


class Service:
    def __init__(self):
        self.faces = Faces()
        self.known = {}  # label -> list of unit vectors (model) or LBPH histograms
        self.lbph = None  # trained on the labelled pictures, with its labels by number
        self.lbph_labels = []
        self.person = [c for c in (haar("haarcascade_fullbody.xml"), haar("haarcascade_upperbody.xml")) if c is not None]
        self.cat = haar("haarcascade_frontalcatface.xml")
        self.models = {}
        self.load_known()

    # Labelled pictures -------------------------------------------------

    def load_known(self):
        known = {}
        chips = []  # (label, LBPH chip)
        root = PICTURES_ROOT
        if root and os.path.isdir(root):
            for entry in sorted(os.listdir(root)):
                folder = os.path.join(root, entry)
                if os.path.islink(folder) or not os.path.isdir(folder):
                    continue
                try:
                    with open(os.path.join(folder, "metadata.json"), encoding="utf-8") as f:
                        items = json.load(f).get("items", [])
                except (OSError, ValueError, AttributeError):
                    continue
                for item in items if isinstance(items, list) else []:
                    try:
                        label, region, face = self.enrol(folder, item)
                        if self.faces.engine() == "model":
                            vector = self.faces.embed(region, face)
                            if vector is not None:
                                known.setdefault(label, []).append(vector)
                        elif self.faces.engine() == "lbph":
                            chips.append((label, self.faces.chip(region, face)))
                    except (ValueError, TypeError, KeyError, cv2.error) as e:
                        debug("picture skipped: %s" % e)
                        continue
        self.lbph, self.lbph_labels = None, []
        if chips:
            self.lbph_labels = sorted({label for label, _ in chips})
            numbers = np.array([self.lbph_labels.index(label) for label, _ in chips], dtype=np.int32)
            self.lbph = cv2.face.LBPHFaceRecognizer_create(1, 8, 8, 8)
            self.lbph.train([chip for _, chip in chips], numbers)
            for (label, _), histogram in zip(chips, self.lbph.getHistograms()):
                known.setdefault(label, []).append(np.asarray(histogram, dtype=np.float32).flatten())
        self.known = known
        return sum(len(v) for v in known.values())

    def enrol(self, folder, item):
        label = str(item["label"]).strip()
        path = os.path.realpath(str(item["file"]))
        if not label or os.path.dirname(path) != os.path.realpath(folder):
            raise ValueError("picture outside its label folder")
        image = cv2.imread(path, cv2.IMREAD_COLOR)
        if image is None:
            raise ValueError("picture does not decode")
        height, width = image.shape[:2]
        points = [(float(p["x"]), float(p["y"])) for p in item.get("points", [])]
        if not points:
            raise ValueError("no region")
        sx = width / float(item.get("imageWidth") or width)
        sy = height / float(item.get("imageHeight") or height)
        xs = [p[0] * sx for p in points]
        ys = [p[1] * sy for p in points]
        x0, x1 = max(0, int(min(xs))), min(width, int(round(max(xs))))
        y0, y1 = max(0, int(min(ys))), min(height, int(round(max(ys))))
        if x1 - x0 < 8 or y1 - y0 < 8:
            raise ValueError("region too small")
        region = image[y0:y1, x0:x1]
        found = self.faces.detect(region)
        if found:
            face = max(found, key=lambda f: f[2] * f[3])
        else:
            face = (0.0, 0.0, float(x1 - x0), float(y1 - y0), None, 1.0)
        return label, region, face

    def reload(self):
        count = self.load_known()
        if EMBEDDINGS_PATH:
            write_private_json(EMBEDDINGS_PATH, {k: [v.tolist() for v in vs] for k, vs in self.known.items()})
        return {"count": count, "success": True}

    # Faces -------------------------------------------------------------

    def recognize(self, command):
        image = decode_image(command.get("image"))
        height, width = image.shape[:2]
        wanted = command.get("labels")
        if isinstance(wanted, list):
            wanted = {str(w).strip().lower() for w in wanted}
        else:
            wanted = None
        results = []
        for face in self.faces.detect(image):
            x, y, w, h = face[:4]
            if self.faces.engine() == "lbph":
                results.append(self.recognize_lbph(image, face, wanted, width, height))
                continue
            vector = self.faces.embed(image, face)
            best_label, best = None, -1.0
            if vector is not None:
                for label, vectors in self.known.items():
                    if wanted is not None and label.lower() not in wanted:
                        continue
                    for known in vectors:
                        score = float(np.dot(vector, known))
                        if score > best:
                            best_label, best = label, score
            matched = best_label is not None and best >= MATCH_THRESHOLD
            results.append({
                "bbox": unit_box(x, y, x + w, y + h, width, height),
                "label": best_label if matched else "Unknown",
                "confidence": float(min(1.0, max(0.0, best))),
                "isMatch": bool(matched),
            })
        return {"faces": results}

    def recognize_lbph(self, image, face, wanted, width, height):
        x, y, w, h = face[:4]
        label, distance = None, float("inf")
        if self.lbph is not None:
            number, distance = self.lbph.predict(self.faces.chip(image, face))
            if 0 <= number < len(self.lbph_labels):
                label = self.lbph_labels[number]
        if label is not None and wanted is not None and label.lower() not in wanted:
            label = None
        matched = label is not None and distance <= LBPH_THRESHOLD
        closeness = 0.0 if label is None else max(0.0, 1.0 - distance / (2 * LBPH_THRESHOLD))
        return {
            "bbox": unit_box(x, y, x + w, y + h, width, height),
            "label": label if matched else "Unknown",
            "confidence": float(min(1.0, closeness)),
            "isMatch": bool(matched),
        }

    # Objects -----------------------------------------------------------

    def default_objects(self, image):
        height, width = image.shape[:2]
        gray = cv2.equalizeHist(cv2.cvtColor(image, cv2.COLOR_BGR2GRAY))
        least = max(24, min(width, height) // 12)
        found = []
        for cascade in self.person:
            for (x, y, w, h) in cascade.detectMultiScale(gray, 1.1, 4, minSize=(least, least)):
                found.append(("person", x, y, x + w, y + h, 0.6))
        if not found:
            # A face stands for its person: head and shoulders around it.
            for face in self.faces.detect(image):
                x, y, w, h = face[:4]
                found.append(("person", x - w, y - h * 0.5, x + 2 * w, y + h * 3, 0.5))
        if self.cat is not None:
            for (x, y, w, h) in self.cat.detectMultiScale(gray, 1.1, 4, minSize=(least, least)):
                found.append(("cat", x, y, x + w, y + h, 0.6))
        return {"objects": [
            {"bbox": unit_box(x1, y1, x2, y2, width, height), "label": label, "confidence": score}
            for (label, x1, y1, x2, y2, score) in found
        ]}

    def model_file(self, command):
        model_id = str(command.get("model_id") or "")
        url = str(command.get("model_url") or "")
        parsed = urllib.parse.urlparse(url)
        if parsed.scheme.lower() != "https" or not parsed.hostname:
            raise ValueError("models are fetched over https only")
        name = os.path.basename(parsed.path)
        if not name.lower().endswith(".onnx"):
            raise ValueError("only ONNX models are loaded")
        folder = os.path.join(os.path.dirname(EMBEDDINGS_PATH) or tempfile.gettempdir(), "vision_models")
        os.makedirs(folder, exist_ok=True)
        safe = "".join(c if c.isalnum() or c in "._-" else "_" for c in (model_id or name))
        path = os.path.join(folder, safe.lstrip(".") + ".onnx")
        if os.path.isfile(path):
            return path
        request = urllib.request.Request(url)
        host = parsed.hostname.lower()
        token = command.get("hf_token")
        if token and any(host == h or host.endswith("." + h) for h in HF_HOSTS):
            request.add_header("Authorization", "Bearer " + str(token))
        handle, temporary = tempfile.mkstemp(prefix=".model-", dir=folder)
        try:
            with urllib.request.urlopen(request, timeout=60) as answer, os.fdopen(handle, "wb") as out:
                if urllib.parse.urlparse(answer.geturl()).scheme.lower() != "https":
                    raise ValueError("the model was redirected off https")
                total = 0
                while True:
                    chunk = answer.read(1 << 20)
                    if not chunk:
                        break
                    total += len(chunk)
                    if total > MAX_MODEL_BYTES:
                        raise ValueError("the model is too large")
                    out.write(chunk)
            os.replace(temporary, path)
        except BaseException:
            if os.path.exists(temporary):
                os.unlink(temporary)
            raise
        return path

    def model_objects(self, image, command):
        path = self.model_file(command)
        net = self.models.get(path)
        if net is None:
            net = cv2.dnn.readNetFromONNX(path)
            self.models[path] = net
        height, width = image.shape[:2]
        blob = cv2.dnn.blobFromImage(image, 1.0 / 255, (640, 640), swapRB=True, crop=False)
        net.setInput(blob)
        output = np.asarray(net.forward())
        # One row per candidate: centre x, centre y, width, height, class scores.
        if output.ndim != 3:
            raise ValueError("unsupported model output")
        rows = output[0].T if output.shape[1] < output.shape[2] else output[0]
        boxes, scores, classes = [], [], []
        for row in rows:
            if row.shape[0] < 5:
                raise ValueError("unsupported model output")
            cls = int(np.argmax(row[4:]))
            score = float(row[4 + cls])
            if score < 0.25:
                continue
            cx, cy, w, h = [float(v) for v in row[:4]]
            boxes.append([cx - w / 2, cy - h / 2, w, h])
            scores.append(score)
            classes.append(cls)
        keep = cv2.dnn.NMSBoxes(boxes, scores, 0.25, 0.45) if boxes else []
        objects = []
        for i in np.array(keep).flatten():
            x, y, w, h = boxes[int(i)]
            objects.append({
                "bbox": unit_box(x * width / 640, y * height / 640, (x + w) * width / 640, (y + h) * height / 640, width,
                                 height),
                "label": "class_%d" % classes[int(i)],
                "confidence": scores[int(i)],
            })
        return {"objects": objects}

    def objects(self, command):
        image = decode_image(command.get("image"))
        if command.get("model_id") or command.get("model_url"):
            return self.model_objects(image, command)
        return self.default_objects(image)

    # Dispatch ----------------------------------------------------------

    def handle(self, command):
        name = command.get("command")
        if name == "ping":
            return {"ok": True, "recognizer": self.faces.engine()}
        if name == "detect_and_recognize":
            return self.recognize(command)
        if name == "reload_faces":
            return self.reload()
        if name == "detect_objects":
            return self.objects(command)
        if name in ("segment", "image_to_3d"):
            return {"error": "no runtime for %s models on this computer" % name}
        return {"error": "unknown command: %s" % name}


def main():
    service = Service()
    for raw in sys.stdin:
        line = raw.strip()
        if not line:
            continue
        try:
            command = json.loads(line)
        except ValueError as e:
            log("bad command line: %s" % e)
            continue
        if not isinstance(command, dict):
            log("bad command line: not an object")
            continue
        try:
            answer = service.handle(command)
        except Exception as e:  # every failure of one command is that command's answer
            log("%s failed: %s" % (command.get("command"), e))
            answer = {"error": str(e) or e.__class__.__name__}
        answer["id"] = command.get("id")
        sys.stdout.write(json.dumps(answer, separators=(",", ":")) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
