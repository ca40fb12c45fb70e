#!/usr/bin/env python3
"""Checks that every language text the programs ask for by a fixed number
has its row in the default database (data/tables/STR.table, language 0).

It reads the sources of the programs (common, weighing, station, formatter,
update, setup, support, properties, reporting, mail), finds the calls of the
text functions whose text id is a number or a named constant, and looks the
id up with the type the call asks for: message boxes type 1 and their help
lines type 2, LangString/GetString the type they name (0 by default), system
log writes type 3. Ids held in variables are not followed. Exit status 1 and
one line per text when some are missing.

Usage: scripts/check-text-ids.py [SOURCE_ROOT]
"""
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
FOLDERS = ["common", "weighing", "station", "formatter", "update", "setup", "support", "properties",
           "reporting", "mail"]
TYPES = {"General": 0, "MsgBox": 1, "HelpLine": 2, "SysLog": 3}
# Ids whose wording comes from the settings or the table catalog.
LIVE = set(range(0, 16)) | set(range(30, 34)) | {36, 37} | set(range(71, 81)) | set(range(88, 99))


def stored_texts():
    have = set()
    path = os.path.join(ROOT, "data", "tables", "STR.table")
    cols = None
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("rows "):
            cols = line.split()[1:]
            continue
        if not cols or not line or line.startswith("#"):
            continue
        row = dict(zip(cols, line.split("\t")))
        if row.get("LANG") == "0":
            have.add((int(row["TYP"]), int(row["ID"])))
    return have


def sources():
    for folder in FOLDERS:
        base = os.path.join(ROOT, folder)
        for dirpath, dirnames, files in os.walk(base):
            dirnames[:] = [d for d in dirnames if d not in ("tests", "build")]
            for f in files:
                if f.endswith((".cpp", ".h")):
                    yield os.path.join(dirpath, f)


CONST = re.compile(r"\b(?:constexpr|const)\s+(?:inline\s+)?(?:int|unsigned|UINT|std::u?int32_t|long)\s+"
                   r"((?:\w+\s*=\s*-?\d+\s*,\s*)*\w+\s*=\s*-?\d+)\s*;")
ENUMLIKE = re.compile(r"(\w+)\s*=\s*(-?\d+)")


def constants(texts):
    values = {}
    for path, text in texts.items():
        for m in CONST.finditer(text):
            for name, value in ENUMLIKE.findall(m.group(1)):
                values.setdefault(name, set()).add(int(value))
    return values


def args_of(text, start):
    """The argument texts of the call whose '(' is at start."""
    depth, args, cur, i = 0, [], "", start
    quote = None
    while i < len(text):
        c = text[i]
        if quote:
            cur += c
            if c == "\\":
                cur += text[i + 1] if i + 1 < len(text) else ""
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            cur += c
        elif c in "([{":
            depth += 1
            if depth > 1:
                cur += c
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append(cur.strip())
                return args
            cur += c
        elif c == "," and depth == 1:
            args.append(cur.strip())
            cur = ""
        else:
            cur += c
        i += 1
    return args


def resolve(arg, values):
    arg = arg.strip()
    if re.fullmatch(r"-?\d+", arg):
        return {int(arg)}
    m = re.fullmatch(r"(?:\w+::)*(\w+)", arg)
    if m and m.group(1) in values and len(values[m.group(1)]) == 1:
        return values[m.group(1)]
    return None


def text_type(arg, default):
    m = re.fullmatch(r"(?:langtype::)?(\w+)", arg.strip()) if arg else None
    if m and m.group(1) in TYPES:
        return TYPES[m.group(1)]
    if arg and re.fullmatch(r"\d", arg.strip()):
        return int(arg.strip())
    return default


# Call name -> how to read it: (index of the id, its type) and (index of the
# help line id) or a type argument index.
CALLS = {
    "StationLangMessage": ("msg", 0, None),
    "ShowLangMessage": ("msg", 0, None),
    "StationLangMessageOver": ("msg", 1, 2),
    "ShowLangMessageOver": ("msg", 1, 2),
    "LangString": ("text", 0, 1),
    "GetString": ("text", 0, 1),
}
CALL = re.compile(r"\b(" + "|".join(CALLS) + r")\s*\(")
LOGWRITE = re.compile(r"\b(?:log|Log|pSysLog|m_pSysLog|pLog|m_pLog|syslog)\s*(?:->|\.)\s*Write(?:Tran)?\s*\(")


def main():
    have = stored_texts()
    texts = {p: open(p, encoding="utf-8", errors="replace").read() for p in sources()}
    values = constants(texts)
    missing = set()

    def need(kind, ids, where):
        for i in ids or ():
            if i >= 0 and i not in LIVE and (kind, i) not in have:
                missing.add((kind, i, where))

    for path, text in texts.items():
        rel = os.path.relpath(path, ROOT)
        for m in CALL.finditer(text):
            # Skip the declarations and definitions of the functions themselves.
            line_start = text.rfind("\n", 0, m.start()) + 1
            head = text[line_start:m.start()]
            if re.search(r"\b(int|std::string|void|bool)\s*(\w+::)*$", head.strip() + " ") and "return" not in head:
                if re.match(r"\s*(inline\s+)?(static\s+)?(int|std::string|void|bool)\b", head):
                    continue
            kind, id_at, extra = CALLS[m.group(1)]
            args = args_of(text, m.end() - 1)
            if len(args) <= id_at:
                continue
            line = text.count("\n", 0, m.start()) + 1
            where = f"{rel}:{line}"
            if kind == "msg":
                need(1, resolve(args[id_at], values), where)
                if extra is not None and len(args) > extra:
                    need(2, resolve(args[extra], values), where)
            else:
                at = 2 if m.group(1) == "GetString" and len(args) == 3 else extra
                t = text_type(args[at] if at is not None and len(args) > at else None, 0)
                need(t, resolve(args[id_at], values), where)
        for m in LOGWRITE.finditer(text):
            args = args_of(text, m.end() - 1)
            if args:
                line = text.count("\n", 0, m.start()) + 1
                need(3, resolve(args[0], values), f"{rel}:{line}")

    for kind, i, where in sorted(missing, key=lambda x: (x[0], x[1])):
        print(f"text {i} of type {kind} has no row: {where}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
