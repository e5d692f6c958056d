#!/usr/bin/env python3
"""A camera AI runner for tests. What it does comes from its environment:

FAKE_RUNNER_MARKERS  folder: "<pid>.json" is written there once it runs, with
                     its arguments and the secrets read from standard input
FAKE_RUNNER_PIECES   JSON list of [stream, text]: written raw, in order
FAKE_RUNNER_ECHO     "1": prints both secrets it read
FAKE_RUNNER_RELEASE  a file: it waits until that file exists before it ends
FAKE_RUNNER_IGNORE_TERMS  how many SIGTERMs it shrugs off
FAKE_RUNNER_EXIT     its exit code
"""

import argparse
import json
import os
import signal
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--user-id", required=True)
parser.add_argument("--token", required=True)
parser.add_argument("--api-url", required=True)
parser.add_argument("--auth-token")
parser.add_argument("--camera-ids")
args = parser.parse_args()

ignored = [int(os.environ.get("FAKE_RUNNER_IGNORE_TERMS", "0"))]


def on_term(signum, frame):
    if ignored[0] > 0:
        ignored[0] -= 1
        return
    sys.exit(143)


signal.signal(signal.SIGTERM, on_term)

line = sys.stdin.readline()
secrets = json.loads(line) if line.strip() else {}
rest = sys.stdin.read()

markers = os.environ.get("FAKE_RUNNER_MARKERS")
if markers:
    record = {"pid": os.getpid(), "argv": sys.argv[1:], "secrets": secrets, "stdinAfterLine": rest}
    path = os.path.join(markers, "%d.json" % os.getpid())
    with open(path + ".tmp", "w") as out:
        json.dump(record, out)
    os.replace(path + ".tmp", path)

for stream, text in json.loads(os.environ.get("FAKE_RUNNER_PIECES", "[]")):
    target = sys.stdout if stream == "out" else sys.stderr
    target.buffer.write(text.encode("utf-8"))
    target.flush()
    time.sleep(0.02)

if os.environ.get("FAKE_RUNNER_ECHO") == "1":
    print("read token %s and auth %s" % (secrets.get("token"), secrets.get("authToken")), flush=True)

release = os.environ.get("FAKE_RUNNER_RELEASE")
while release and not os.path.exists(release):
    time.sleep(0.02)

sys.exit(int(os.environ.get("FAKE_RUNNER_EXIT", "0")))
