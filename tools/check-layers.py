#!/usr/bin/env python3
"""Checks the project's sources against the layer rules in tools/layer-rules.txt.

    check-layers.py [--rules FILE] [ROOT]

ROOT defaults to the folder above this script, FILE to ROOT/tools/layer-rules.txt. Prints one
line per broken rule, naming the file, the line and the include (or name), and exits 1; exits 0
when every rule holds and 2 when the rules themselves cannot be read. The rule file explains
its three kinds of line.
"""

import argparse
import fnmatch
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".inc", ".ipp", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]', re.M)
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
# The C++ standard library's headers are the names without a dot or a folder: <vector>, <cstdint>.
STANDARD = re.compile(r"[a-z_]+")


class RulesError(Exception):
    pass


class Pattern:
    """One include pattern: "path" for the project's files, <name> for a library's headers."""

    def __init__(self, text):
        self.text = text
        if len(text) >= 3 and text[0] == '"' and text[-1] == '"':
            self.project, self.glob = True, text[1:-1]
        elif len(text) >= 3 and text[0] == "<" and text[-1] == ">":
            self.project, self.glob = False, text[1:-1]
        else:
            raise RulesError(f'{text} is neither "path" nor <header>')

    def matches(self, inc):
        if inc.project != self.project:
            return False
        if not self.project and self.glob == "std":
            return STANDARD.fullmatch(inc.name) is not None
        return fnmatch.fnmatchcase(inc.name, self.glob)


class Place:
    """Where something is allowed: a folder (ending in /), or one file."""

    def __init__(self, text):
        self.text = text

    def holds(self, path):
        if self.text.endswith("/"):
            return path.startswith(self.text)
        return fnmatch.fnmatchcase(path, self.text)


class Rule:
    def __init__(self, kind, line, subjects, targets):
        self.kind, self.line, self.subjects, self.targets = kind, line, subjects, targets


def split_rule(words, keyword, lineno):
    """Splits 'KIND a b may include c d' style words at the two-word keyword."""
    kw = keyword.split()
    for i in range(1, len(words) - 1):
        if words[i : i + 2] == kw:
            before, after = words[1:i], words[i + 2 :]
            if before and after:
                return before, after
    raise RulesError(f"line {lineno}: expected '{words[0]} ... {keyword} ...'")


def read_rules(path):
    folders, headers, names = [], [], []
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise RulesError(f"cannot read {path}: {e.strerror}")
    for lineno, raw in enumerate(lines, 1):
        words = [] if raw.lstrip().startswith("#") else raw.split()
        if not words:
            continue
        kind = words[0]
        try:
            if kind == "folder":
                before, after = split_rule(words, "may include", lineno)
                if len(before) != 1 or not before[0].endswith("/"):
                    raise RulesError(f"line {lineno}: a folder rule names one folder ending in /")
                folders.append(Rule(kind, lineno, before[0], [Pattern(w) for w in after]))
            elif kind == "header":
                before, after = split_rule(words, "only in", lineno)
                headers.append(Rule(kind, lineno, [Pattern(w) for w in before], [Place(w) for w in after]))
            elif kind == "name":
                before, after = split_rule(words, "only in", lineno)
                names.append(Rule(kind, lineno, [re.compile(w) for w in before], [Place(w) for w in after]))
            else:
                raise RulesError(f"line {lineno}: unknown kind of rule '{kind}'")
        except re.error as e:
            raise RulesError(f"line {lineno}: bad name pattern: {e}")
        except RulesError as e:
            msg = str(e)
            raise RulesError(msg if msg.startswith("line ") else f"line {lineno}: {msg}")
    return folders, headers, names


class Include:
    def __init__(self, project, name, line):
        self.project, self.name, self.line = project, name, line

    def shown(self):
        return f'"{self.name}"' if self.project else f"<{self.name}>"


# What is not code: comments, texts and character literals (raw texts too). A number is matched
# whole so that a digit separator (1'000) does not open a character literal.
NOT_CODE = re.compile(
    r"""(?P<number>\b\d[\w']*)"""
    r"""|(?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))"""
    r"""|(?P<text>R"(?P<delim>[^()\\ \n]{0,16})\(.*?(?:\)(?P=delim)"|\Z)"""
    r"""|"(?:\\.|[^"\\\n])*"?|'(?:\\.|[^'\\\n])*'?)""",
    re.S,
)


def blank_comments_and_texts(text, keep_texts):
    """The text with comments (and, unless keep_texts, the insides of texts and character
    literals) replaced by spaces; line breaks stay, so line numbers do too."""

    def blank(m):
        s = m.group(0)
        if m.lastgroup == "number" or (m.lastgroup == "text" and keep_texts):
            return s
        return "\n".join(" " * len(part) for part in s.split("\n"))

    return NOT_CODE.sub(blank, text)


class Tree:
    def __init__(self, root, project_tops):
        self.root = os.path.abspath(root)
        self.files = {}  # path relative to the root -> text
        for top, dirs, files in os.walk(self.root):
            # A build tree (it holds CMakeCache.txt) and hidden folders are not sources.
            dirs[:] = sorted(
                d for d in dirs
                if not d.startswith(".") and not os.path.exists(os.path.join(top, d, "CMakeCache.txt"))
            )
            for f in files:
                if f.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(top, f)
                    rel = os.path.relpath(full, self.root).replace(os.sep, "/")
                    try:
                        with open(full, encoding="utf-8", errors="replace") as fh:
                            self.files[rel] = fh.read()
                    except OSError:
                        continue  # gone since the folder was listed (an editor's temporary file)
        self.tops = {p.split("/", 1)[0] for p in self.files if "/" in p} | project_tops
        self.includes = {p: self.parse_includes(p) for p in self.files}

    def resolve(self, includer, quoted, name):
        """The project file an include names (a path from the root), or None for a library's."""
        name = os.path.normpath(name).replace(os.sep, "/")
        if quoted:
            # Beside the includer first, then in each folder above it: that finds both the
            # paths from the top of the tree and those from a folder of its own that a target
            # adds to its include path (server/tests/ names "support/...").
            folder = os.path.dirname(includer)
            while True:
                cand = os.path.normpath(os.path.join(folder, name)).replace(os.sep, "/")
                if cand in self.files:
                    return cand
                if not folder:
                    break
                folder = os.path.dirname(folder)
        elif name in self.files:
            return name
        # Not in the tree yet, but written the way the project names its own folders.
        if name.split("/", 1)[0] in self.tops and "/" in name:
            return name
        return None

    def parse_includes(self, path):
        code = blank_comments_and_texts(self.files[path], keep_texts=True)
        found = []
        for m in INCLUDE.finditer(code):
            line = code.count("\n", 0, m.start()) + 1
            target = self.resolve(path, m.group(1) == '"', m.group(2).strip())
            if target is None:
                found.append(Include(False, m.group(2).strip(), line))
            else:
                found.append(Include(True, target, line))
        return found


def check(root, rules_path):
    folders, headers, names = read_rules(rules_path)
    tops = {p.glob.split("/", 1)[0] for r in folders for p in r.targets if p.project}
    tops |= {p.glob.split("/", 1)[0] for r in headers for p in r.subjects if p.project}
    tops |= {r.subjects.split("/", 1)[0] for r in folders}
    tops.discard("*")
    tree = Tree(root, tops)
    rules_name = os.path.relpath(rules_path, tree.root).replace(os.sep, "/")
    if rules_name.startswith(".."):
        rules_name = rules_path
    faults = []
    header_rule = {}  # (project?, name) -> the header rule that decides for it
    name_rules = {}  # identifier -> the name rules that match it
    brought_memo = {}

    def allowed(rule, path):
        return any(place.holds(path) for place in rule.targets)

    def rule_for(inc):
        key = (inc.project, inc.name)
        if key not in header_rule:
            header_rule[key] = next((r for r in headers if any(p.matches(inc) for p in r.subjects)), None)
        return header_rule[key]

    def brought(rule, header, visiting):
        """What the rule governs that a header brings in through headers the rule allows: a
        header that may not is at fault itself, so what lies behind it is not counted."""
        if (rule.line, header) in brought_memo:
            return brought_memo[(rule.line, header)], True
        visiting = visiting | {header}
        found, complete = [], True
        for inc in tree.includes.get(header, []):
            if rule_for(inc) is rule:
                found.append(inc)
            if inc.project and inc.name in tree.files and allowed(rule, inc.name):
                if inc.name in visiting:
                    complete = False  # a cycle: what lies beyond is gathered further up
                    continue
                more, more_complete = brought(rule, inc.name, visiting)
                found.extend(more)
                complete = complete and more_complete
        if complete:
            brought_memo[(rule.line, header)] = found
        return found, complete

    for path in sorted(tree.files):
        # Which folders and libraries this file's own folder may include.
        folder = max((r for r in folders if path.startswith(r.subjects)), key=lambda r: len(r.subjects), default=None)
        if folder:
            for inc in tree.includes[path]:
                if not any(p.matches(inc) for p in folder.targets):
                    faults.append(f"{path}:{inc.line}: includes {inc.shown()}, which {folder.subjects} may not "
                                  f"include ({rules_name}:{folder.line})")

        # Libraries and folders that only some places may reach, included here or brought in by
        # one of the project's headers. Each include line breaks each rule once.
        told = set()
        for inc in tree.includes[path]:
            rule = rule_for(inc)
            if rule and not allowed(rule, path) and (inc.line, rule.line) not in told:
                told.add((inc.line, rule.line))
                faults.append(f"{path}:{inc.line}: includes {inc.shown()}, which only "
                              f"{' '.join(p.text for p in rule.targets)} may include ({rules_name}:{rule.line})")
        for inc in tree.includes[path]:
            if not inc.project or inc.name not in tree.files:
                continue
            for rule in headers:
                if (inc.line, rule.line) in told or allowed(rule, path) or not allowed(rule, inc.name):
                    continue
                found, _ = brought(rule, inc.name, frozenset())
                if found:
                    told.add((inc.line, rule.line))
                    faults.append(f"{path}:{inc.line}: includes {inc.shown()}, which brings in {found[0].shown()}; "
                                  f"only {' '.join(p.text for p in rule.targets)} may include it "
                                  f"({rules_name}:{rule.line})")

        # Calls that only some places may make.
        pending = [r for r in names if not any(place.holds(path) for place in r.targets)]
        if pending:
            code = blank_comments_and_texts(tree.files[path], keep_texts=False)
            for ident in sorted(set(IDENTIFIER.findall(code))):
                if ident not in name_rules:
                    name_rules[ident] = [r for r in names if any(p.fullmatch(ident) for p in r.subjects)]
                rule = next((r for r in name_rules[ident] if r in pending), None)
                if rule is None:
                    continue
                where = " ".join(p.text for p in rule.targets)
                for m in re.finditer(r"\b" + re.escape(ident) + r"\b", code):
                    line = code.count("\n", 0, m.start()) + 1
                    faults.append(f"{path}:{line}: uses {ident}, which only {where} may use "
                                  f"({rules_name}:{rule.line})")
    return faults, len(tree.files)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Checks the sources against the layer rules.")
    parser.add_argument("root", nargs="?", default=os.path.dirname(here))
    parser.add_argument("--rules", help="the rule file (default: ROOT/tools/layer-rules.txt)")
    args = parser.parse_args(argv)
    rules = args.rules or os.path.join(args.root, "tools", "layer-rules.txt")
    try:
        faults, count = check(args.root, rules)
    except RulesError as e:
        print(f"{rules}: {e}", file=sys.stderr)
        return 2
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) or name(s) break the layer rules of {rules}", file=sys.stderr)
        return 1
    print(f"layer rules hold in {count} source files")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
