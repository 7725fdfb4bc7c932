#!/usr/bin/env python3
"""Replaces demodulator register addresses in boardlink/ and frontpanel/ by the generated names.

Usage: scripts/use_register_names.py [FILE...]   (default: every .cpp/.h of both folders)

- A local `constexpr std::uint16_t kNAME = 0xFnnn;` (also `NAME`, `kRegNAME`, inside namespaces
  `reg` or `mreg`) is deleted and its uses take the generated name of that register.
- A bare address 0xFnnn in code (not in comments) takes the name of the register at that address,
  and `NAME1 + 1` becomes `NAME0`.
- Names: `reg::NAME` when the register sits at that address on every chip (stv09xx_regs.h), else
  the chip's own name, `stv0910::P1_NAME`, `stv0910::P2_NAME`, `stv0910::NAME`, then
  `stv0903::NAME` (stv0903_regs.h, stv0910_regs.h). Every replacement is checked against the
  address it replaces, and printed.
- frontpanel/ files get a namespace alias per namespace used; files that no longer reach the
  names through their includes get #include "stv09xx_regs.h".

Run clang-format on the changed files afterwards. sim/ keeps its own model and is not touched.
"""

import glob
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
GENERATED = {"stv0903_regs.h", "stv0910_regs.h", "stv09xx_regs.h", "stv0903_registers.cpp",
             "stv0913_registers.cpp", "stv0910_registers.cpp"}
INCLUDE_DIRS = ["boardlink", "frontpanel", "platform", "stream", "controls"]

# Where a register has a chip-specific name that reads better than the default choice.
OVERRIDES = {("frontpanel/nim.cpp", "CAR3CFG"): "stv0913::CAR3CFG"}  # the STV0913 start-up


def namespace_rows(header, name):
    text = open(os.path.join(ROOT, "boardlink", header)).read()
    block = text[text.index(f"namespace {name} {{"):]
    block = block[:block.index(f"}}  // namespace {name}")]
    return {n: int(a, 16) for n, a in re.findall(r"std::uint16_t (\w+) = (0x[0-9A-F]+);", block)}


NS = {"reg": namespace_rows("stv09xx_regs.h", "reg"),
      "stv0903": namespace_rows("stv0903_regs.h", "stv0903"),
      "stv0910": namespace_rows("stv0910_regs.h", "stv0910"),
      "stv0913": namespace_rows("stv0910_regs.h", "stv0913")}
BY_ADDRESS = {ns: {a: n for n, a in rows.items()} for ns, rows in NS.items()}


def check(qualified, address, what):
    ns, name = qualified.split("::")
    if address is not None and NS[ns].get(name) != address:
        sys.exit(f"{what}: {qualified} is not at {address:#06X}")
    return qualified


def by_name(path, name, address):
    """The generated name of the register called `name` (at `address` when it is known)."""
    if (path, name) in OVERRIDES:
        return check(OVERRIDES[(path, name)], address, f"{path} {name}")
    candidates = [f"reg::{name}", f"stv0910::{name}", f"stv0910::P1_{name}", f"stv0903::{name}"]
    for qualified in candidates:
        ns, n = qualified.split("::")
        if n in NS[ns] and (address is None or NS[ns][n] == address):
            return qualified
    sys.exit(f"{path}: no generated name for {name} at {address}")


def low_byte(m):
    """`NAME1 + 1` is the register NAME0 where the chip has it there."""
    ns, high, low = m[1], f"{m[2]}1", f"{m[2]}0"
    return f"{ns}::{low}" if NS[ns].get(low, -1) == NS[ns][high] + 1 else m[0]


def by_address(address):
    for ns in ("reg", "stv0910", "stv0903"):
        if address in BY_ADDRESS[ns]:
            return f"{ns}::{BY_ADDRESS[ns][address]}"
    return None


DEFINITION = re.compile(r"^\s*(?:static\s+)?(?:inline\s+)?constexpr\s+std::uint16_t\s+"
                        r"(k(?:Reg)?)?(\w+)\s*=\s*(0[xX][Ff][0-9A-Fa-f]{3})\s*;\s*(//.*)?$")
HEX = re.compile(r"\b0[xX][Ff][0-9A-Fa-f]{3}\b")


def rel(path):
    return os.path.relpath(os.path.abspath(path), ROOT)


def code_part(line):
    at = line.find("//")
    return (line, "") if at < 0 else (line[:at], line[at:])


def resolve_include(name, from_dir):
    for d in [from_dir] + [os.path.join(ROOT, i) for i in INCLUDE_DIRS]:
        candidate = os.path.join(d, name)
        if os.path.exists(candidate):
            return candidate
    return None


def reaches_names(path, seen=None):
    seen = seen if seen is not None else set()
    if path in seen:
        return False
    seen.add(path)
    for name in re.findall(r'^#include "([^"]+)"', open(path).read(), re.M):
        if os.path.basename(name) == "stv09xx_regs.h":
            return True
        found = resolve_include(name, os.path.dirname(path))
        if found and reaches_names(found, seen):
            return True
    return False


def drop_empty_namespaces(lines):
    """Removes `namespace x { ... }` blocks left with only comments, with the comment above."""
    out = []
    i = 0
    while i < len(lines):
        m = re.match(r"^namespace (\w+) \{$", lines[i])
        if m:
            end = next((j for j in range(i + 1, len(lines))
                        if lines[j].startswith(f"}}  // namespace {m[1]}")), None)
            if end is not None and all(not l.strip() or l.strip().startswith("//")
                                       for l in lines[i + 1:end]):
                while out and out[-1].startswith("//"):
                    out.pop()
                i = end + 1
                if i < len(lines) and not lines[i].strip() and out and not out[-1].strip():
                    i += 1
                continue
        out.append(lines[i])
        i += 1
    return out


def add_include(lines):
    include = '#include "boardlink/stv09xx_regs.h"'
    quoted = [i for i, l in enumerate(lines) if l.startswith('#include "')]
    block = [i for i in quoted if i > 0]  # not the file's own header on the first line
    if block:
        after = [i for i in block if lines[i] > include]
        at = after[0] if after else block[-1] + 1
        return lines[:at] + [include] + lines[at:]
    last = max(i for i, l in enumerate(lines) if l.startswith("#include"))
    return lines[:last + 1] + ["", include] + lines[last + 1:]


def add_aliases(lines, aliases):
    """Puts the aliases after the ones the file has, or first in its anonymous namespace."""
    existing = [i for i, l in enumerate(lines) if re.match(r"^namespace \w+ = boardlink::\w+;$", l)]
    new = [f"namespace {a} = boardlink::{a};" for a in aliases]
    if existing:
        return lines[:existing[-1] + 1] + new + lines[existing[-1] + 1:]
    at = lines.index("namespace frontpanel {") + 1
    if not lines[at].strip():
        at += 1
    if lines[at] == "namespace {":
        at += 1
    if not lines[at].strip():
        at += 1
    return lines[:at] + new + ([""] if lines[at].strip() else []) + lines[at:]


def drop_double_blanks(lines):
    return [l for i, l in enumerate(lines) if l.strip() or i == 0 or lines[i - 1].strip()]


def main():
    files = sys.argv[1:] or sorted(glob.glob(os.path.join(ROOT, "boardlink", "*.[ch]*")) +
                                   glob.glob(os.path.join(ROOT, "frontpanel", "*.[ch]*")))
    files = [f for f in files
             if os.path.basename(f) not in GENERATED and f.endswith((".cpp", ".h"))]

    # Local definitions, across all files: a class constant is used in its .cpp.
    defined = {}  # token -> (register name, address)
    for f in files:
        scope = None
        for line in open(f).read().split("\n"):
            m = re.match(r"^namespace (\w+) \{$", line)
            scope = m[1] if m else scope
            if line.startswith("}  // namespace"):
                scope = None
            m = DEFINITION.match(line)
            if m:
                token = (m[1] or "") + m[2]
                if scope in ("reg", "mreg"):
                    token = f"{scope}::{m[2]}"
                address = int(m[3], 16)
                if defined.get(token, (m[2], address))[1] != address:
                    sys.exit(f"{token} has two addresses")
                defined[token] = (m[2], address)

    for f in files:
        path = rel(f)
        lines = open(f).read().split("\n")
        out, changed, dropped_reg = [], False, False
        scope = None
        for line in lines:
            m = re.match(r"^namespace (\w+) \{$", line)
            scope = m[1] if m else scope
            if line.startswith("}  // namespace"):
                scope = None
            if DEFINITION.match(line):
                dropped_reg |= scope == "reg"
                comment = DEFINITION.match(line)[4]
                note = f"  (note: {comment})" if comment else ""
                print(f"{path}: deleted {line.strip()}{note}")
                changed = True
                continue
            code, comment = code_part(line)

            def token(m):
                name, address = defined[m[0]] if m[0] in defined else (m[0].split("::")[-1], None)
                return by_name(path, name, address)

            tokens = sorted(defined, key=len, reverse=True)
            pattern = r"(?<![\w:])(?:" + "|".join(re.escape(t) for t in tokens) + r")\b"
            new = re.sub(pattern, token, code) if tokens else code
            # Names of the old hand-written `reg` namespace that are not shared by every chip.
            new = re.sub(r"(?<![\w:])reg::(\w+)\b",
                         lambda m: m[0] if m[1] in NS["reg"] else by_name(path, m[1], None), new)
            new = HEX.sub(lambda m: by_address(int(m[0], 16)) or m[0], new)
            new = re.sub(r"(?<![\w:])(reg|stv0903|stv0910|stv0913)::(\w+)1 \+ 1\b", low_byte, new)
            if new != code:
                print(f"{path}: {code.strip()}\n{' ' * len(path)}  -> {new.strip()}")
                changed = True
            out.append(new + comment)
        if not changed:
            continue
        out = drop_empty_namespaces(out)
        if dropped_reg and f.endswith(".h"):
            out = add_include(out)
        text = "\n".join(out)
        if path.startswith("frontpanel/"):
            used = sorted({ns for ns in NS if re.search(rf"(?<![\w:]){ns}::", text)})
            aliases = [a for a in used if f"namespace {a} = boardlink::{a};" not in text]
            if aliases:
                out = add_aliases(out, aliases)
        open(f, "w").write("\n".join(drop_double_blanks(out)))
    for f in files:
        text = open(f).read()
        if re.search(r"(?<![\w:])(?:reg|stv0903|stv0910|stv0913)::", text) and not reaches_names(f):
            open(f, "w").write("\n".join(add_include(text.split("\n"))))
            print(f"{rel(f)}: includes stv09xx_regs.h")


main()
