#!/usr/bin/env python3
"""Writes the committed seed corpora of the fuzz targets (fuzz/corpus/TARGET/) from the repository's own
resources and from the kinds of documents and requests the tests make. Run from anywhere; it rewrites only
the seeds it names, so regression inputs kept beside them stay. The picture seeds (tiny JPEG/PNG) and the
tiny models are built here too, by hand, so nothing outside the repository is needed."""
import json
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
SEP = b"\n--8<--\n"


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def resource(path):
    with open(os.path.join(ROOT, "resources", path), "rb") as f:
        return f.read()


def joined(*parts):
    return SEP.join(p.encode() if isinstance(p, str) else p for p in parts)


# --- the art record and the library index -------------------------------------------------------------
ADJUSTS = {"Exposure": 0.0, "Contrast": 1.0, "Saturation": 1.0, "Vibrance": 0.0, "Shadow": 0.0,
           "Highlight": 0.0, "Brightness": 0.0, "Sharpen": 0.0, "Warmth": 6500.0, "Tint": 0.0}


def record(n, theme="Medieval", gender="female", date=1700000000.5):
    base = "0F3C9E2A-5B1D-4C7E-8A90-%012d" % n
    r = {"id": base, "prompt": "masterpiece, portrait", "negative_prompt": "lowres", "scale": 9,
         "num_inference_steps": 24, "seed": 424242 + n, "model_name": "anythingv3",
         "inputName": base + "_input.jpeg", "outputName": base + "_output.jpeg", "date": date + n,
         "gender": gender, "theme": theme, "imageSize": "1024.0*1536.0",
         "input": {"image": base + "_input.jpeg", "strength": 0.5}, "output": base + "_output.jpeg",
         "outputPreview": base + "_outputPreview.jpeg"}
    r.update(ADJUSTS)
    return r


def index(albums):
    return json.dumps([{"name": name, "models": models} for name, models in albums], indent=4)


whole = index([("Holiday", [record(1), record(2, "2077", "male")]),
               ("All Images", [record(1), record(2, "2077", "male"), record(3, "Yukata", "default")])])
write("library_index", "whole-index", whole)
write("library_index", "index-and-backup", joined(whole, index([("All Images", [record(4)])])))
write("library_index", "cut-short-index-with-backup", joined(whole[: len(whole) // 2], whole))
write("library_index", "missing-index-with-backup", joined("", whole))
partial = json.loads(whole)
partial[0]["models"].insert(1, "not a record")
partial.insert(1, {"name": 7, "models": []})
write("library_index", "partly-readable-index",
      joined(json.dumps(partial), "", whole[:300]))
tampered = record(5)
tampered["input"]["image"] = "../../outside.jpeg"
tampered["output"] = "/etc/passwd"
write("library_index", "tampered-names", index([("All Images", [tampered])]))
write("library_index", "empty-library", "[]")

write("art_record", "record", json.dumps(record(1), indent=4))
minimal = {"id": "A", "output": "x.jpeg", "input": {"image": "y.jpeg"}}
write("art_record", "minimal", json.dumps(minimal))
odd = record(2, "NoSuchTheme", "robot")
odd.update({"scale": 7.5, "seed": 1e300, "date": -1, "imageSize": "0*-1", "Exposure": 99})
write("art_record", "odd-values", json.dumps(odd))
noext = record(3)
noext["output"] = "output-without-extension"
del noext["imageSize"]
write("art_record", "name-without-extension", json.dumps(noext))

# --- the catalogue ------------------------------------------------------------------------------------------
CATALOGUE = ["catalogue/datas.json", "catalogue/all_filter_default.json", "catalogue/all_filter_male.json",
             "catalogue/all_filter_female.json", "colors/colors.json"]
write("catalogue", "shipped", joined(*[resource(p) for p in CATALOGUE]))


def small_document(variant):
    def item(name, value):
        return {"name": name, "request": {"method": "POST", "body": {"mode": "formdata", "formdata": [
            {"key": "img", "type": "file", "src": "sample.jpg"},
            {"key": "data", "type": "text", "value": json.dumps(value)}]}}}
    return json.dumps({"item": [
        item("Medieval", {"prompt": variant + " knight", "negative_prompt": "lowres", "strength": 0.6,
                          "lowStrength": 0.3, "scale": 9, "num_inference_steps": 24,
                          "model_name": "anythingv3"}),
        item("Neon City", {"prompt": variant + " neon", "scale": 7})]})


small = json.dumps({"featuredArts": ["Medieval"], "allFilters": ["Medieval", "Neon_City", "Absent"],
                    "forYou": ["Neon_City"], "aiVelumo": ["Medieval"], "aiVelumoImages": ["Medieval"],
                    "story": ["Story_1", "Story_2", "Story_3", "Story_4", "Story_5"],
                    "storyName": ["Medieval", "Neon_City", "Medieval", "Neon_City", "Medieval"]})
colors = json.dumps({"Purple": {"light": "#7B4DFF", "dark": "#9A75FF"},
                     "Glass": {"light": "#80FFFFFF", "dark": "#40000000"}})
write("catalogue", "small", joined(small, small_document("default"), small_document("male"),
                                   small_document("female"), colors))
# An odd length stands for a tablet.
tablet = joined(small, small_document("default"), small_document("male"))
write("catalogue", "tablet-missing-female", tablet if len(tablet) % 2 else tablet + b" ")

# --- the settings file ----------------------------------------------------------------------------------
write("settings", "settings", json.dumps({"historyData": ["Medieval", "2077"], "didRate": True,
                                          "showNeeded": False, "strengthShowAlert": False,
                                          "photoFavorites": ["/home/u/Pictures/a.jpg"],
                                          "picturesFolder": "/home/u/Pictures", "cameraSource": "",
                                          "count": 3, "ratio": 0.25}, indent=4))
write("settings", "not-an-object", "[\"historyData\"]")
write("settings", "cut-short", "{\"historyData\": [\"Medi")
write("settings", "empty", "")

# --- the deployment settings file ---------------------------------------------------------------------
# No key is committed, not even a dummy one: the seeds carry the placeholder SECRET_PLACEHOLDER, and
# scripts/fuzz writes a copy of each with a fresh random key into the run's working corpus, so that the
# loaders' deep paths are still reached.
SECRET_PLACEHOLDER = "@SECRET@"
deployment = {"animeDirectoryURL": "http://127.0.0.1:8787/endpoint/anime/",
              "enhanceDirectoryURL": "http://127.0.0.1:8787/endpoint/enhance/",
              "secret": SECRET_PLACEHOLDER,
              "tokenID": "tok000042", "attestationKey": "a1b2c3",
              "supportMailAddress": "support@velumo.invalid", "storePageURL": "https://velumo.invalid/app"}
write("deployment_config", "app", json.dumps(deployment, indent=4))
service = dict(deployment, requireAttestation=True, attestationWindowSeconds=300, clockLeewaySeconds=10,
               refusedWords=["forbidden"], maxBodyBytes=16777216, maxPicturePixels=40000000,
               maxDataBytes=65536, maxRequestsInFlight=2, retryAfterSeconds=5, upstreamTimeoutSeconds=180,
               generationHostURL="http://127.0.0.1:8787", maxBufferedBodyBytes=67108864,
               maxConnections=2048, maxConnectionsPerAddress=64, headerTimeoutSeconds=30,
               bodyTimeoutSeconds=300, idleTimeoutSeconds=30, listen="127.0.0.1:0", backend="sdwebui",
               upstreamURL="http://127.0.0.1:7860", uploadTimeoutSeconds=120, directoryTimeoutSeconds=15)
write("deployment_config", "service", json.dumps(service, indent=4))
write("deployment_config", "listen-flag", joined(json.dumps(deployment), "[::1]:8080"))
write("deployment_config", "wrong-types", json.dumps(dict(deployment, uploadTimeoutSeconds="0",
                                                          maxBodyBytes=1e20, listen=5)))


# --- requests to the service ----------------------------------------------------------------------------
def png(width, height, pixels=None):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes((x * 16 % 256, y * 16 % 256, 128) * 1)
                   for y in range(height) for x in range(1)) if pixels is None else pixels
    if pixels is None:
        rows = []
        for y in range(height):
            row = bytearray(b"\x00")
            for x in range(width):
                row += bytes(((x * 37) % 256, (y * 53) % 256, 140))
            rows.append(bytes(row))
        raw = b"".join(rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


now = 1700000000
claims = {"prompt": "anime portrait", "negative_prompt": "blurry", "scale": 7, "num_inference_steps": 20,
          "strength": 0.8, "seed": 1234, "model_name": "anythingv3", "scheduler": "euler_a",
          "hide_nsfw": False, "should_activate_token": True, "upscale": True, "upscale_ratio": 2,
          "width": 64, "height": 48, "iat": now - 30, "exp": now + 60, "jti": "tok000042"}
header = json.dumps({"alg": "HS256", "typ": "JWT"}, separators=(",", ":"))
claims_text = json.dumps(claims, separators=(",", ":"))
picture = png(16, 12)
write("service_request", "signed-form-with-data", joined("SAD", header, claims_text, picture))
write("service_request", "signed-form-without-data", joined("SAN", header, claims_text, picture))
write("service_request", "data-differs", joined("SA", header, claims_text, picture,
                                                json.dumps(dict(claims, seed=1))))
huge = bytearray(png(16, 12))
huge[16:24] = struct.pack(">II", 30000, 30000)
write("service_request", "picture-header-too-large", joined("SAD", header, claims_text, bytes(huge)))
jpeg_header = (b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
               b"\xff\xc0\x00\x11\x08\x00\x0c\x00\x10\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xd9")
write("service_request", "jpeg-header-only", joined("SAD", header, claims_text, jpeg_header))
form = (b"--b\r\nContent-Disposition: form-data; name=\"img\"; filename=\"p.png\"\r\nContent-Type: image/png"
        b"\r\n\r\n" + picture + b"\r\n--b\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\n" +
        claims_text.encode() + b"\r\n--b--\r\n")
write("service_request", "raw-form", joined("SAR", header, claims_text, form,
                                            "multipart/form-data; boundary=\"b\""))
write("service_request", "unsigned-token", joined("A", "Bearer eyJhbGciOiJIUzI1NiJ9.e30.c2ln", "",
                                                  picture))
write("service_request", "stale-attestation", joined("SD", header, claims_text, picture, "",
                                                     "v1.1600000000.AAAA"))
write("service_request", "directory", joined("G", "203.0.113.5:8787"))


# --- models ---------------------------------------------------------------------------------------------
class Flat:
    """A tiny forward-laid flat-buffer writer: every object is placed after the one that refers to it, so
    offsets are unsigned and point forwards as the format wants."""

    def __init__(self):
        self.buf = bytearray()

    def align(self, n):
        while len(self.buf) % n:
            self.buf += b"\x00"

    def table(self, fields):
        """fields: list of (kind, value) by slot; kind 'i8', 'i32', 'f32', 'off' (a callable writing the
        child and answering its position), or None for an absent slot. Answers the table's position."""
        self.align(4)
        sizes = {"i8": 1, "i32": 4, "f32": 4, "off": 4, "ints": 4}
        layout, size = [], 4
        for f in fields:
            if f is None:
                layout.append(None)
                continue
            s = sizes[f[0]]
            size += (-size) % s
            layout.append(size)
            size += s
        size += (-size) % 4
        vt = struct.pack("<HH", 4 + 2 * len(fields), size) + b"".join(
            struct.pack("<H", 0 if o is None else o) for o in layout)
        vt_pos = len(self.buf)
        self.buf += vt
        self.align(4)
        pos = len(self.buf)
        self.buf += bytearray(size)
        struct.pack_into("<i", self.buf, pos, pos - vt_pos)
        for f, o in zip(fields, layout):
            if f is None:
                continue
            kind, value = f
            if kind == "i8":
                struct.pack_into("<b", self.buf, pos + o, value)
            elif kind == "i32":
                struct.pack_into("<i", self.buf, pos + o, value)
            elif kind == "f32":
                struct.pack_into("<f", self.buf, pos + o, value)
        for f, o in zip(fields, layout):
            if f is not None and f[0] in ("off", "ints"):
                child = f[1]() if f[0] == "off" else self.ints(f[1])
                struct.pack_into("<I", self.buf, pos + o, child - (pos + o))
        return pos

    def ints(self, values):
        self.align(4)
        pos = len(self.buf)
        self.buf += struct.pack("<I", len(values)) + b"".join(struct.pack("<i", v) for v in values)
        return pos

    def bytes_(self, data, align=16):
        while (len(self.buf) + 4) % align:
            self.buf += b"\x00"
        pos = len(self.buf)
        self.buf += struct.pack("<I", len(data)) + data
        return pos

    def string(self, text):
        self.align(4)
        pos = len(self.buf)
        self.buf += struct.pack("<I", len(text)) + text.encode() + b"\x00"
        return pos

    def tables(self, makers):
        self.align(4)
        pos = len(self.buf)
        self.buf += struct.pack("<I", len(makers)) + bytearray(4 * len(makers))
        for i, make in enumerate(makers):
            child = make()
            slot = pos + 4 + 4 * i
            struct.pack_into("<I", self.buf, slot, child - slot)
        return pos


def tflite(tensors, operators, opcodes, inputs, outputs, buffers):
    """tensors: (name, shape, buffer); operators: (opcode index, inputs, outputs, options type, options
    fields); opcodes: builtin codes; buffers: bytes (b"" for none)."""
    f = Flat()
    f.buf += bytearray(8)
    root = f.table([
        ("i32", 3),
        ("off", lambda: f.tables([(lambda c=c: f.table([("i8", c), None, ("i32", 1), ("i32", c)]))
                                  for c in opcodes])),
        ("off", lambda: f.tables([lambda: f.table([
            ("off", lambda: f.tables([(lambda t=t: f.table([
                ("off", lambda: f.ints(t[1])), ("i8", 0), ("i32", t[2]),
                ("off", lambda: f.string(t[0]))])) for t in tensors])),
            ("off", lambda: f.ints(inputs)),
            ("off", lambda: f.ints(outputs)),
            ("off", lambda: f.tables([(lambda o=o: f.table(
                [("i32", o[0]), ("off", lambda: f.ints(o[1])), ("off", lambda: f.ints(o[2]))] +
                ([("i8", o[3]), ("off", lambda: f.table(o[4]))] if o[3] else [])))
                for o in operators])),
            ("off", lambda: f.string("main"))])])),
        ("off", lambda: f.string("fuzz seed")),
        ("off", lambda: f.tables([(lambda b=b: f.table([("off", lambda: f.bytes_(b))] if b else []))
                                  for b in buffers])),
    ])
    struct.pack_into("<I", f.buf, 0, root)
    f.buf[4:8] = b"TFL3"
    return bytes(f.buf)


def floats(values):
    return b"".join(struct.pack("<f", v) for v in values)


FULLY_CONNECTED, SOFTMAX, RELU, RESHAPE, ADD = 9, 25, 19, 22, 0
weights = floats([0.1 * i for i in range(8)])
bias = floats([0.5, -0.5])
write("interpreter_model", "fully-connected-softmax", tflite(
    tensors=[("in", [1, 4], 0), ("w", [2, 4], 1), ("b", [2], 2), ("logits", [1, 2], 0), ("out", [1, 2], 0)],
    operators=[(0, [0, 1, 2], [3], 8, [("i8", 0), ("i8", 0)]), (1, [3], [4], 9, [("f32", 1.0)])],
    opcodes=[FULLY_CONNECTED, SOFTMAX], inputs=[0], outputs=[4], buffers=[b"", weights, bias]))
write("interpreter_model", "relu-add", tflite(
    tensors=[("in", [1, 2, 2, 3], 0), ("c", [1, 2, 2, 3], 1), ("sum", [1, 2, 2, 3], 0),
             ("out", [1, 2, 2, 3], 0)],
    operators=[(0, [0, 1], [2], 11, [("i8", 0)]), (1, [2], [3], 0, None)],
    opcodes=[ADD, RELU], inputs=[0], outputs=[3], buffers=[b"", floats([0.25] * 12)]))
write("interpreter_model", "reshape", tflite(
    tensors=[("in", [1, 6], 0), ("out", [2, 3], 0)],
    operators=[(0, [0], [1], 17, [("ints", [2, 3])])],
    opcodes=[RESHAPE], inputs=[0], outputs=[1], buffers=[b""]))
print("seeds written to", CORPUS)
