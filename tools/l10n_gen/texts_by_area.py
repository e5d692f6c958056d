#!/usr/bin/env python3
"""Moves C++ sources from one member per text key to the key objects by area.

    python3 tools/l10n_gen/texts_by_area.py FILE...
    python3 tools/l10n_gen/texts_by_area.py --all     (app/, tests/, bench/, tools/)

Rewrites, for every key of app/l10n/keys.json:

    t.appLockTitle()                        -> t.text(tx::appLockTitle)
    l10n->settingsDeviceCount(n)            -> l10n->text(tx::settingsDeviceCount, n)
    &AppLocalizations::appLockTitle         -> tx::appLockTitle
    QString (AppLocalizations::*)() const   -> tx::Key<>
    QString (AppLocalizations::*f)(const QString&) const -> tx::Key<const QString&> f
    (t.*f)(args)                            -> t.text(f, args)
    AppLocalizations::keyCount              -> AppLocalizations::keyCount()

(a `using X = AppLocalizations;` alias counts as AppLocalizations, and goes
when nothing uses it any more), then includes "l10n/keys/<area>.h" for every
area the file names, in place of "l10n/app_localizations.h" where the file
included it. Comments and literals are left alone. A file already rewritten
comes out unchanged, so it is safe to run on any file again.
"""

import json
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TREES = ["app", "tests", "bench", "tools"]
SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")

# Calls through a member pointer that are no texts although the file shows
# texts: the pointer expressions, as written between ".*" and ")".
NOT_TEXT_POINTERS = {"channel", "step"}

# Calls of a method that shares its name with a text key: (file path relative
# to the repository, key name). None so far; add one where the compiler shows
# a rewritten call that was not a text.
NOT_TEXT_CALLS = set()

LANGUAGE_CLASSES = ["AppLocalizations"] + [
    "AppLocalizations" + s for s in ("En", "De", "Es", "Fr", "It", "Fa", "Ar", "Zh", "ZhHans")
]


def load_keys():
    with open(os.path.join(ROOT, "app", "l10n", "keys.json"), encoding="utf-8") as f:
        return {k["name"] for k in json.load(f)}


def starts_key(prefix, keys):
    return any(k.startswith(prefix) for k in keys)


def area_of(name):
    return re.match(r"[a-z0-9]+", name).group(0)


RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(')
PP_NUMBER_END = re.compile(r"(?<![\w.])\.?\d[\w'.]*$")


def mask(text):
    """The text with comments and the insides of literals blanked out (same length)."""
    out = list(text)
    i, n = 0, len(text)

    def blank(a, b):
        for j in range(a, b):
            if out[j] != "\n":
                out[j] = " "

    while i < n:
        c = text[i]
        starts_token = i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
        raw = RAW_STRING.match(text, i) if starts_token and c in "uULR" else None
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            blank(i, j)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            blank(i, j)
            i = j
        elif raw:
            end = text.find(")" + raw.group(1) + '"', raw.end())
            end = n if end < 0 else end + len(raw.group(1)) + 2
            blank(raw.end() - 1, end - 1)
            i = end
        elif c == "'" and PP_NUMBER_END.search(text, max(0, i - 64), i):
            i += 1  # a digit separator
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            blank(i + 1, min(j, n))
            i = j + 1
        else:
            i += 1
    return "".join(out)


def matching(code, open_at):
    """Index of the bracket closing the one at open_at, or -1."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    want = [pairs[code[open_at]]]
    i = open_at + 1
    while i < len(code):
        c = code[i]
        if c in pairs:
            want.append(pairs[c])
        elif c in ")]}":
            if c != want[-1]:
                return -1
            want.pop()
            if not want:
                return i
        i += 1
    return -1


def opening(code, close_before):
    """Index of the unmatched "(" that encloses position close_before, or -1."""
    depth = 0
    i = close_before - 1
    while i >= 0:
        c = code[i]
        if c in ")]}":
            depth += 1
        elif c in "([{":
            if depth == 0:
                return i if c == "(" else -1
            depth -= 1
        elif c == ";" and depth == 0:
            return -1
        i -= 1
    return -1


def is_postfix(expr):
    """Whether expr can take ".text(...)" after it without parentheses."""
    e = expr
    while True:
        stripped = re.sub(r"\([^()]*\)|\[[^\[\]]*\]", "", e)
        if stripped == e:
            break
        e = stripped
    return re.fullmatch(r"\s*(\w+(\s*(::|\.|->)\s*\w+)*)?\s*", e) is not None and not expr.strip().startswith(("*", "&", "!", "-"))


def apply(text, edits):
    for start, end, new in sorted(edits, reverse=True):
        text = text[:start] + new + text[end:]
    return text


def rewrite_code(text, keys, path):
    code = mask(text)
    aliases = set(LANGUAGE_CLASSES)
    alias_lines = []
    for m in re.finditer(r"\busing\s+(\w+)\s*=\s*AppLocalizations\s*;", code):
        aliases.add(m.group(1))
        alias_lines.append(m)
    qual = "|".join(sorted(aliases, key=len, reverse=True))
    edits = []

    # Member pointer types.
    for m in re.finditer(r"\bQString\s*\(\s*(?:" + qual + r")\s*::\s*\*\s*(\w*)\s*\)\s*\(([^()]*)\)\s*const\b", code):
        args = re.sub(r"\s+", " ", text[m.start(2):m.end(2)].strip())
        args = re.sub(r"\s*([&*])", r"\1", args)
        new = "tx::Key<" + args + ">" + (" " + m.group(1) if m.group(1) else "")
        edits.append((m.start(), m.end(), new))
    # Member pointers to keys, also where a macro pastes the name together.
    for m in re.finditer(r"&\s*(?:" + qual + r")\s*::\s*(\w+)\b(?!\s*\()(\s*##)?", code):
        if m.group(1) in keys or (m.group(2) and starts_key(m.group(1), keys)):
            edits.append((m.start(), m.end(1), "tx::" + m.group(1)))
    # Calls of keys.
    for m in re.finditer(r"(\.|->)(\s*)(\w+)\s*\(", code):
        name = m.group(3)
        if name not in keys or (path, name) in NOT_TEXT_CALLS:
            continue
        after = m.end()
        empty = re.match(r"\s*\)", code[after:])
        if empty:
            edits.append((m.start(3), after + empty.end(), "text(tx::" + name + ")"))
        else:
            edits.append((m.start(3), after, "text(tx::" + name + ", "))
    for m in re.finditer(r"\b(AppLocalizations\s*::\s*keyCount)\b(?!\s*\()", code):
        edits.append((m.end(1), m.end(1), "()"))
    text = apply(text, edits)

    # Calls through member pointers, one at a time (they nest).
    shows_texts = re.search(r"\bAppLocalizations|\btx::|l10n/", mask(text)) is not None
    skip = 0
    while shows_texts:
        code = mask(text)
        found = list(re.finditer(r"(?<!\.)\.\*", code))
        if skip >= len(found):
            break
        star = found[skip]
        o = opening(code, star.start())
        c = matching(code, o) if o >= 0 else -1
        call = re.match(r"\s*\(", code[c + 1:]) if c >= 0 else None
        pointer = text[star.end():c].strip() if c >= 0 else ""
        if not call or pointer in NOT_TEXT_POINTERS:
            skip += 1
            continue
        args_open = c + 1 + call.end() - 1
        args_close = matching(code, args_open)
        if args_close < 0:
            skip += 1
            continue
        if pointer.startswith("(") and matching(pointer, 0) == len(pointer) - 1:
            pointer = pointer[1:-1].strip()
        obj = text[o + 1:star.start()].strip()
        args = text[args_open + 1:args_close]
        if not is_postfix(obj):
            obj = "(" + obj + ")"
        new = obj + ".text(" + pointer + (", " + args.strip() if args.strip() else "") + ")"
        text = text[:o] + new + text[args_close + 1:]

    # Aliases nothing uses any more.
    alias = re.compile(r"^[ \t]*using\s+(\w+)\s*=\s*AppLocalizations\s*;[ \t]*\n", re.M)
    for name in sorted({m.group(1) for m in alias.finditer(mask(text))}):
        code = mask(text)
        own = [m for m in alias.finditer(code) if m.group(1) == name]
        rest = alias.sub("", code)
        if not re.search(r"\b" + name + r"\b", rest):
            for m in reversed(own):
                text = text[:m.start()] + text[m.end():]
    return text


INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"[^\n]*\n', re.M)


def rewrite_includes(text, keys, path):
    code = mask(text)
    areas = sorted({area_of(m.group(1)) for m in re.finditer(r"\btx::(\w+)\b(\s*##)?", code)
                    if m.group(1) in keys or (m.group(2) and starts_key(m.group(1), keys))})
    if not areas:
        return text
    # Only the includes above the code count: a moc file included at the end
    # stays the last line.
    first_code = re.search(r"^[ \t]*[^#\s]", code, re.M)
    top = first_code.start() if first_code else len(code)
    lines = [(m.start(), m.end(), m.group(1)) for m in INCLUDE.finditer(text)
             if m.start() < top and code[m.start():m.end()].lstrip().startswith("#")]
    present = {inc for _, _, inc in lines}
    needed = ["l10n/keys/%s.h" % a for a in areas if "l10n/keys/%s.h" % a not in present]
    if not needed:
        return text

    def block(names):
        return "".join('#include "%s"\n' % n for n in names)

    own = []
    if path.endswith(SUFFIXES[2:]) and lines:
        stem = os.path.splitext(os.path.basename(path))[0]
        if os.path.splitext(os.path.basename(lines[0][2]))[0] == stem:
            own = [lines[0]]
    area_lines = [l for l in lines if l[2].startswith("l10n/keys/")]
    interface = [l for l in lines if l[2] == "l10n/app_localizations.h"]
    if area_lines:
        inserts = []
        for n in needed:
            after = [l for l in area_lines if l[2] > n]
            at = after[0][0] if after else area_lines[-1][1]
            inserts.append((at, at, block([n])))
        return apply(text, inserts)
    if interface:
        start, end, _ = interface[0]
        return text[:start] + block(needed) + text[end:]
    others = [l for l in lines if l not in own]
    if others:
        after = [l for l in others if l[2] > needed[0]]
        at = after[0][0] if after else others[-1][1]
        return text[:at] + block(needed) + text[at:]
    anyinc = [m for m in re.finditer(r"^[ \t]*#[ \t]*include[^\n]*\n", code, re.M) if m.start() < top]
    if anyinc:
        at = anyinc[0].start()
        return text[:at] + block(needed) + "\n" + text[at:]
    once = re.search(r"^[ \t]*#[ \t]*pragma once[^\n]*\n", code, re.M)
    if once:
        return text[:once.end()] + "\n" + block(needed) + text[once.end():]
    return text[:top] + block(needed) + "\n" + text[top:]


def rewrite(path, keys):
    with open(path, encoding="utf-8") as f:
        old = f.read()
    rel = os.path.relpath(os.path.abspath(path), ROOT)
    new = rewrite_includes(rewrite_code(old, keys, rel), keys, rel)
    if new != old:
        with open(path, "w", encoding="utf-8") as f:
            f.write(new)
        return True
    return False


def tree_files():
    for top in TREES:
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames[:] = sorted(d for d in dirnames if d not in ("build", ".git"))
            for name in sorted(filenames):
                if name.endswith(SUFFIXES):
                    yield os.path.join(dirpath, name)


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if argv else 2
    keys = load_keys()
    files = list(tree_files()) if argv == ["--all"] else argv
    changed = [f for f in files if rewrite(f, keys)]
    for f in changed:
        print("rewrote", os.path.relpath(f))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
