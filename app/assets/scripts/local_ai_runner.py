#!/usr/bin/env python3
"""Camera AI runner: reads the AI settings of the user's cameras from the
backend and reports them, one line per camera.

Secrets never come on the command line: "--token" and "--auth-token" carry
"-", and the values arrive as one JSON line on standard input.
"""

import argparse
import json
import ssl
import sys
import urllib.error
import urllib.parse
import urllib.request

TIMEOUT_SECONDS = 20


def read_secrets():
    line = sys.stdin.readline()
    try:
        data = json.loads(line) if line.strip() else {}
    except ValueError:
        data = {}
    if not isinstance(data, dict):
        data = {}
    return str(data.get("token") or ""), str(data.get("authToken") or "")


def fetch_ai_config(api_url, camera_id, bearer, subscription_token, context):
    path = "/api/cameras/" + urllib.parse.quote(camera_id, safe="") + "/ai-config"
    request = urllib.request.Request(api_url.rstrip("/") + path, method="GET")
    request.add_header("Accept", "application/json")
    if bearer:
        request.add_header("Authorization", "Bearer " + bearer)
    if subscription_token:
        request.add_header("X-Subscription-Token", subscription_token)
    with urllib.request.urlopen(request, timeout=TIMEOUT_SECONDS, context=context) as answer:
        body = answer.read().decode("utf-8", errors="replace")
    try:
        data = json.loads(body) if body.strip() else {}
    except ValueError:
        data = {}
    if isinstance(data, dict):
        for key in ("data", "value"):
            if isinstance(data.get(key), dict):
                data = data[key]
                break
    return data if isinstance(data, dict) else {}


def describe(config):
    enabled = config.get("enabled", config.get("isEnabled", config.get("aiEnabled")))
    models = config.get("models", config.get("modelAssignments", config.get("assignments")))
    parts = []
    if enabled is not None:
        parts.append("AI " + ("on" if enabled is True or str(enabled).lower() == "true" else "off"))
    if isinstance(models, list):
        parts.append("%d model(s)" % len(models))
    parts.append("%d setting(s)" % len(config))
    return ", ".join(parts)


def main():
    parser = argparse.ArgumentParser(description="Camera AI runner")
    parser.add_argument("--user-id", required=True)
    parser.add_argument("--token", required=True)
    parser.add_argument("--api-url", required=True)
    parser.add_argument("--auth-token", default=None)
    parser.add_argument("--camera-ids", default="")
    args = parser.parse_args()

    subscription_token, auth_token = read_secrets()
    api = urllib.parse.urlsplit(args.api_url)
    if api.scheme.lower() != "https" or not api.netloc:
        print("Refusing a non-https API address.", file=sys.stderr, flush=True)
        return 2
    if not subscription_token:
        print("No subscription token on standard input.", file=sys.stderr, flush=True)
        return 3

    cameras = [c.strip() for c in args.camera_ids.split(",") if c.strip()]
    print("Runner for user %s: %d camera(s)" % (args.user_id, len(cameras)), flush=True)
    context = ssl.create_default_context()
    failures = 0
    for camera_id in cameras:
        try:
            config = fetch_ai_config(args.api_url, camera_id, auth_token, subscription_token, context)
            print("Camera %s: %s" % (camera_id, describe(config)), flush=True)
        except urllib.error.HTTPError as error:
            failures += 1
            print("Camera %s: AI settings not read (HTTP %d)" % (camera_id, error.code), flush=True)
        except (urllib.error.URLError, OSError, ValueError) as error:
            failures += 1
            print("Camera %s: AI settings not read (%s)" % (camera_id, error), flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
