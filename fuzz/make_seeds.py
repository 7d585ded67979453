#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are a handful of realistic inputs per target, valid ones and near
misses; the binary ones (CBOR documents, protocol messages) are made here from
readable descriptions. Protocol messages are encoded by protoc from their
text form, against the document store's .proto files from npm.

    fuzz/make_seeds.py        (run from anywhere; rewrites the seed files)
"""

import json
import math
import os
import struct
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
PROTOS = os.path.join(ROOT, "node_modules", "@google-cloud", "firestore", "build", "protos")
DOCS = "projects/velnora-demo/databases/(default)/documents"


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- CBOR, as the embedded store writes it -----------------------------------

def cbor_head(major, n):
    if n < 24:
        return bytes([major << 5 | n])
    for info, fmt in ((24, ">B"), (25, ">H"), (26, ">I"), (27, ">Q")):
        if n < 1 << (8 * struct.calcsize(fmt)):
            return bytes([major << 5 | info]) + struct.pack(fmt, n)
    raise ValueError(n)


def cbor(v):
    if v is None:
        return b"\xf6"
    if v is True:
        return b"\xf5"
    if v is False:
        return b"\xf4"
    if isinstance(v, int):
        return cbor_head(0, v) if v >= 0 else cbor_head(1, -1 - v)
    if isinstance(v, float):
        return b"\xfb" + struct.pack(">d", v)
    if isinstance(v, str):
        b = v.encode("utf-8")
        return cbor_head(3, len(b)) + b
    if isinstance(v, list):
        return cbor_head(4, len(v)) + b"".join(cbor(x) for x in v)
    if isinstance(v, dict):
        return cbor_head(5, len(v)) + b"".join(cbor(k) + cbor(x) for k, x in v.items())
    raise TypeError(v)


USER = {
    "uid": "u1", "username": "ayse", "name": "Ayşe", "surname": "Yılmaz", "grade": 7,
    "completedLessons": {"arduino-temelleri": ["ders-1", "ders-2"]},
    "courseProgress": {"arduino-temelleri": 50.0, "python-kodlama": 12},
    "isStarted": {"arduino-temelleri": True},
}
COURSE = {"title": "Python ile Kodlama", "description": "Değişkenlerden fonksiyonlara.",
          "imagePath": "assets/python.png", "totalVideos": 4}
LESSON = {"title": "İlk Programımız", "videoUrl": "file:///srv/velnora/clips/python-1.mp4",
          "duration": "00:21", "order": 1}


def stored_documents():
    write("value_codec", "user", cbor(USER))
    write("value_codec", "course", cbor(COURSE))
    write("value_codec", "lesson", cbor(LESSON))
    write("value_codec", "empty", cbor({}))
    write("value_codec", "reals", cbor({"nan": math.nan, "inf": math.inf, "neg_zero": -0.0,
                                        "big": 2 ** 63 - 1, "small": -2 ** 63, "nested": [[{"a": None}]]}))
    write("value_codec", "not_a_map", cbor(["users", "u1"]))
    write("value_codec", "truncated", cbor(USER)[:40])

    write("records", "user", cbor(USER))
    write("records", "user_real_grade", cbor(dict(USER, grade=7.9)))
    write("records", "user_bad_started", cbor(dict(USER, isStarted={"arduino-temelleri": "evet"})))
    write("records", "course", cbor(COURSE))
    write("records", "course_untitled", cbor({"description": None, "totalVideos": 0}))
    write("records", "lesson", cbor(LESSON))
    write("records", "lesson_bad_order", cbor(dict(LESSON, order=1.5)))


# --- protocol messages --------------------------------------------------------

def encode(message, text, proto="google/firestore/v1/firestore.proto"):
    return subprocess.run(
        ["protoc", "--encode=google.firestore.v1." + message, "-I/usr/include", "-I" + PROTOS, proto],
        input=text.encode("utf-8"), stdout=subprocess.PIPE, check=True).stdout


def fields(**values):
    return "".join('fields { key: "%s" value { %s } }\n' % (k, v) for k, v in values.items())


def document(path, order=None, seconds=1700000000, title="Ders"):
    f = {"title": 'string_value: "%s"' % title}
    if order is not None:
        f["order"] = "integer_value: %d" % order
    return 'name: "%s/%s"\n%supdate_time { seconds: %d }' % (DOCS, path, fields(**f), seconds)


def wire_values():
    target = "firestore_value_codec"
    write(target, "integer", encode("Value", "integer_value: -42", "google/firestore/v1/document.proto"))
    write(target, "map", encode("Value", 'map_value { %s }' % fields(
        a="double_value: 1.5", b="boolean_value: true", c="null_value: NULL_VALUE",
        d='array_value { values { string_value: "ş" } values { integer_value: 3 } }'),
        "google/firestore/v1/document.proto"))
    write(target, "odd_kinds", encode("Value", 'array_value { values { timestamp_value { seconds: 1714557600 nanos: 5000 } }'
                                      ' values { bytes_value: "\\001\\002" }'
                                      ' values { reference_value: "%s/users/u1" }'
                                      ' values { geo_point_value { latitude: 41.0 longitude: 29.0 } } }' % DOCS,
                                      "google/firestore/v1/document.proto"))
    write(target, "document", encode("Document", document("courses/python-kodlama/lessons/ders-1", 1),
                                     "google/firestore/v1/document.proto"))
    write(target, "document_odd_name", encode("Document", 'name: "projects/p/databases/(default)/documents/users"\n'
                                              + fields(x="integer_value: 1"), "google/firestore/v1/document.proto"))


def listen_stream(*responses):
    out = b""
    for r in responses:
        if r in ("RESUME", "RESTART"):
            out += b"\xff\xff" if r == "RESUME" else b"\xff\xfe"
            continue
        msg = encode("ListenResponse", r)
        out += struct.pack(">H", len(msg)) + msg
    return out


def change(path, order=None, seconds=1700000000, targets="target_ids: 1"):
    return "document_change { document { %s } %s }" % (document(path, order, seconds), targets)


ADD = "target_change { target_change_type: ADD target_ids: 1 }"
CURRENT = 'target_change { target_change_type: CURRENT target_ids: 1 resume_token: "t1" }'
CONSISTENT = "target_change { read_time { seconds: 1700000100 } }"


def watch_streams():
    target = "watch_target_state"
    lessons = "courses/python-kodlama/lessons/"
    # First byte: bit 0 orders by "order", bits 1-2 give target id 1.
    write(target, "initial_snapshot", b"\x01" + listen_stream(
        ADD, change(lessons + "ders-1", 1), change(lessons + "ders-2", 2), CURRENT, CONSISTENT))
    write(target, "changes", b"\x01" + listen_stream(
        ADD, change(lessons + "ders-1", 1), change(lessons + "ders-2", 2), CURRENT, CONSISTENT,
        change(lessons + "ders-2", 0, 1700000200), "document_delete { document: \"%s/%sders-1\" removed_target_ids: 1 }"
        % (DOCS, lessons), change(lessons + "ders-3", 3), CONSISTENT))
    write(target, "reset_and_filter", b"\x00" + listen_stream(
        ADD, change("courses/a"), change("courses/b"), CURRENT, CONSISTENT,
        "target_change { target_change_type: RESET target_ids: 1 }", change("courses/b"), CURRENT,
        "filter { target_id: 1 count: 2 }", CONSISTENT))
    write(target, "resume", b"\x00" + listen_stream(
        ADD, change("users/u1"), CURRENT, CONSISTENT, "RESUME", ADD,
        change("users/u1", None, 1700000300), CURRENT, CONSISTENT, "RESTART", CURRENT, CONSISTENT))
    write(target, "removed", b"\x00" + listen_stream(
        ADD, 'target_change { target_change_type: REMOVE target_ids: 1 cause { code: 7 message: "Missing or '
        'insufficient permissions." } }'))


# --- text files ---------------------------------------------------------------

def text_files():
    with open(os.path.join(ROOT, "assets", "demo", "catalogue.json"), encoding="utf-8") as f:
        demo = json.load(f)
    one = {"courses": [demo["courses"][0]]}
    write("catalogue_file", "demo", json.dumps(demo, ensure_ascii=False, indent=1))
    write("catalogue_file", "one_course", json.dumps(one, ensure_ascii=False))
    write("catalogue_file", "addresses", json.dumps({"courses": [{
        "id": "web", "title": "Web", "imagePath": "web.png", "lessons": [
            {"id": "d1", "title": "Bir", "videoUrl": "https://video.example.org/d1.mp4"},
            {"id": "d2", "title": "İki", "videoUrl": "/srv/clips/d2.mp4", "order": 5},
            {"id": "d3", "title": "Üç", "videoUrl": "file:///srv/clips/d3.mp4", "duration": "01:02"}]}]},
        ensure_ascii=False))
    write("catalogue_file", "bad_order", '{"courses": [{"id": "c", "title": "C", "lessons": '
                                         '[{"id": "l", "title": "L", "videoUrl": "a.mp4", "order": 1.5}]}]}')
    write("catalogue_file", "unknown_key", '{"courses": [{"id": "c", "title": "C", "lesson": []}]}')
    write("catalogue_file", "twice", '{"courses": [{"id": "c", "title": "C"}, {"id": "c", "title": "D"}]}')

    firebase = {"apiKey": "AIzaSyExampleExampleExample", "appId": "1:123:web:abc", "messagingSenderId": "123",
                "projectId": "velnora-demo", "authDomain": "velnora-demo.firebaseapp.com",
                "storageBucket": "velnora-demo.appspot.com", "measurementId": ""}
    write("deployment_settings", "full", json.dumps({"mailDomain": "okul.example.org", "firebase": firebase}, indent=2))
    write("deployment_settings", "mail_only", '{ "mailDomain": "velnora.com" }\n')
    write("deployment_settings", "empty_object", "{}")
    write("deployment_settings", "missing_key", json.dumps({"firebase": {k: v for k, v in firebase.items()
                                                                        if k != "appId"}}))
    write("deployment_settings", "bad_json", '{\n  "mailDomain": "a.b",\n  "firebase": {\n}')
    write("deployment_settings", "bad_domain", '{"mailDomain": "-okul..org"}')

    # Two bytes of HTTP status, then the body.
    def reply(status, body):
        return struct.pack(">H", status) + body.encode("utf-8")
    token = "eyJhbGciOiJSUzI1NiJ9.eyJlbWFpbCI6ImF5c2VAdmVsbm9yYS5jb20ifQ.c2ln"
    write("account_reply", "sign_in", reply(200, json.dumps({
        "kind": "identitytoolkit#VerifyPasswordResponse", "localId": "u1", "email": "ayse@velnora.com",
        "idToken": token, "refreshToken": "r1", "expiresIn": "3600", "registered": True})))
    write("account_reply", "refresh", reply(200, json.dumps({
        "user_id": "u1", "id_token": token, "refresh_token": "r2", "expires_in": 3600, "token_type": "Bearer"})))
    write("account_reply", "refused", reply(400, json.dumps({"error": {
        "code": 400, "message": "WEAK_PASSWORD : Password should be at least 6 characters",
        "errors": [{"message": "WEAK_PASSWORD", "domain": "global", "reason": "invalid"}]}})))
    write("account_reply", "prose", reply(403, json.dumps({"error": {
        "code": 403, "message": "Requests from this referer are blocked.", "status": "PERMISSION_DENIED"}})))
    write("account_reply", "html", reply(502, "<html><body>Bad Gateway</body></html>"))
    write("account_reply", "lacking", reply(200, '{"localId": "u1", "expiresIn": "0"}'))


def outbox_files():
    def entry(course, lesson, total):
        return {"courseId": course, "lessonId": lesson, "totalLessons": total}
    write("completion_outbox", "waiting", json.dumps({"format": 1, "completions": [
        entry("arduino-temelleri", "ders-1", 4), entry("arduino-temelleri", "ders-2", 4),
        entry("python", "giriş", 12)]}, ensure_ascii=False, separators=(",", ":")))
    write("completion_outbox", "writing", json.dumps({"format": 1, "completions": [entry("c", "l2", 3)],
                                                      "writing": [entry("c", "l1", 3)]}, separators=(",", ":")))
    write("completion_outbox", "empty", '{"format":1,"completions":[]}')
    write("completion_outbox", "twice", json.dumps({"format": 1, "completions": [entry("c", "l", 1)],
                                                    "writing": [entry("c", "l", 2)]}))
    write("completion_outbox", "no_lessons_known", json.dumps({"format": 1, "completions": [entry("c", "l", 0),
                                                                                               entry("c", "m", -3)]}))
    write("completion_outbox", "fraction", '{"format":1,"completions":[{"courseId":"c","lessonId":"l",'
                                           '"totalLessons":2.5}]}')
    write("completion_outbox", "cut_short", '{"format":1,"completions":[{"courseId":"c","less')
    write("completion_outbox", "other_format", '{"format":2,"completions":[]}')


if __name__ == "__main__":
    stored_documents()
    wire_values()
    watch_streams()
    text_files()
    outbox_files()
