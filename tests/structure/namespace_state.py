#!/usr/bin/env python3
"""Holds src/ to keeping its state in objects: a variable at namespace scope
(a global, or one in an anonymous namespace) that is not constant is allowed
only where ALLOWED names it, with the reason it may stay. Function-local
statics are scratch buffers and are not looked at. Prints each variable
against the rule and exits non-zero when there is one.

  namespace_state.py SRC_DIR
"""
import os
import re
import sys

# (file below SRC_DIR, variable): why it stays at namespace scope.
ALLOWED = {
    ("platform/handler_reach.cpp", "handlerReach"): "what the handlers reach",
    ("platform/memory.cpp", "budget"): "a test hook",
    ("platform/file_loops.cpp", "readObserver"): "a test hook",
    ("platform/posix/beneath.cpp", "resolver"): "what the kernel offers, asked once",
    ("platform/posix/beneath.cpp", "walkForced"): "a test hook",
    ("platform/posix/beneath.cpp", "lastUsedOpenat2"): "a test hook",
    ("platform/windows/arguments.cpp", "arguments"): "the process's arguments",
    ("platform/windows/arguments.cpp", "argumentCount"): "the process's arguments",
    ("platform/windows/file_security.cpp", "priv"): "the process's user",
    ("platform/windows/wide_path.cpp", "working"): "the process's current directory",
    ("platform/windows/wide_path.cpp", "workingKnown"): "the process's current directory",
    ("platform/windows/wide_path.cpp", "volumes"): "the volumes the process has met",
    ("platform/windows/wide_path.cpp", "volumeCount"): "the volumes the process has met",
}

DECLARATION = re.compile(
    r"^(?:static\s+|inline\s+)*(?:volatile\s+)?[\w:<>,\s*&]+?[\s*&]+(\w+)\s*(?:\[[^\]]*\])*"
    r"\s*(?:=[^;]*|\{[^;]*\})?;$")
NOT_STATE = re.compile(
    r"^(?:constexpr|inline\s+constexpr|using|typedef|return|extern|"
    r"struct|enum|class|friend|template|namespace|static_assert)\b")


def strip_comments(text):
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r"/\*.*?\*/", "", text, flags=re.S)


def namespace_statements(text):
    """The statements that stand directly in a namespace (or at file scope)."""
    stack, statement, out = [], "", []
    for char in text:
        if char == "{":
            head = statement.strip()
            opens_namespace = re.search(r"(^|\s)namespace(\s+\w+)?$", head) is not None or \
                head.endswith('extern "C"')
            in_namespace = all(kind == "ns" for kind in stack)
            if in_namespace and not opens_namespace and "(" not in head and "=" in head:
                statement += char  # a brace initialiser: part of the statement
                stack.append("init")
                continue
            stack.append("ns" if opens_namespace else "body")
            statement = ""
        elif char == "}":
            kind = stack.pop() if stack else "ns"
            if kind == "init":
                statement += char
                continue
            statement = ""
        elif char == ";" and all(kind == "ns" for kind in stack):
            out.append(" ".join((statement + ";").split()))
            statement = ""
        elif all(kind in ("ns", "init") for kind in stack):
            statement += char
    return out


def variables(text):
    for statement in namespace_statements(strip_comments(text)):
        statement = re.sub(r"^#.*", "", statement).strip()
        head = statement.split("=")[0]
        # A constant; a pointer to constants is state all the same.
        constant = re.match(r"^(?:static\s+)?const\s", head) is not None
        if constant and ("*" not in head or re.search(r"\*\s*const\b", head)):
            continue
        # Functions, and references, which name state kept elsewhere.
        if not statement or NOT_STATE.match(statement) or "(" in head or "operator" in head or \
                "&" in head:
            continue
        match = DECLARATION.match(statement)
        if match:
            yield match.group(1)


def main():
    src = sys.argv[1]
    found = 0
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            with open(path, encoding="utf-8") as f:
                for variable in variables(f.read()):
                    if (rel, variable) not in ALLOWED:
                        print(f"{rel}: {variable} is state at namespace scope")
                        found += 1
    print(f"{found} variables at namespace scope outside the allowed ones")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
