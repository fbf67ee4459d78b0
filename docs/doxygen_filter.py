#!/usr/bin/env python3
"""Input filter of the API reference: turns the headers' plain comments into Doxygen's.

The headers are written with ordinary // comments. For the reference:
  - the comment block at the top of a file documents the file (@file);
  - a comment on the lines right above a declaration documents it;
  - a comment after a declaration on the same line documents it too (///<);
  - a heading above a run of declarations stays a plain comment, so that it is not taken
    for the first declaration's description: a one-line comment of a few words ("//
    Commands.") after a blank line, or a comment above a declaration that carries its own
    comment on its line.
Line numbers are kept, so Doxygen's messages point at the header's own lines.
"""
import re
import sys

COMMENT = re.compile(r"^(\s*)//(?!/)\s?(.*)$")
TRAILING = re.compile(r"^(.*?\S)(\s+)//(?!/)\s?(.*)$")
ACCESS = re.compile(r"^\s*(public|protected|private)\s*:\s*$")
HEADING_WORDS = 4


def outside_strings(code):
    """True when the text has no open string or character literal at its end."""
    return code.count('"') % 2 == 0 and code.count("'") % 2 == 0


def is_heading(block, before):
    """A one-line comment of a few words after a blank line or an access label."""
    if len(block) != 1:
        return False
    text = block[0][1].strip()
    if not text.endswith(".") or len(text.split()) > HEADING_WORDS:
        return False
    return before is None or not before.strip() or ACCESS.match(before) is not None


def doc_line(indent, text):
    """A doc comment line; text indented by two spaces or more is an example: code."""
    if text.startswith("  "):
        text = "    " + text
    return f"{indent}/// {text}".rstrip()


def filter_lines(lines):
    out = []
    i = 0
    top = True  # still in the comment block that opens the file
    while i < len(lines):
        match = COMMENT.match(lines[i])
        if not match:
            if lines[i].strip():
                top = False
            trailing = TRAILING.match(lines[i])
            if trailing and outside_strings(trailing.group(1)) and not lines[i].lstrip().startswith("#"):
                code, space, text = trailing.groups()
                out.append(f"{code}{space}///< {text}")
            else:
                out.append(lines[i])
            i += 1
            continue
        # A block of full-line comments.
        block = []
        while i < len(lines):
            match = COMMENT.match(lines[i])
            if not match:
                break
            block.append((match.group(1), match.group(2)))
            i += 1
        before = out[-1] if out else None
        after = lines[i] if i < len(lines) else ""
        after_trailing = TRAILING.match(after)
        documents_itself = bool(after_trailing) and outside_strings(after_trailing.group(1))
        if top:
            # @file with nothing after it on its line names the file being read.
            indent, text = block[0]
            out.append(f"{indent}/// {text} @file")
            out.extend(doc_line(indent, text) for indent, text in block[1:])
            top = False
        elif documents_itself or is_heading(block, before):
            out.extend(f"{indent}// {text}".rstrip() for indent, text in block)
        else:
            out.extend(doc_line(indent, text) for indent, text in block)
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        lines = source.read().split("\n")
    sys.stdout.write("\n".join(filter_lines(lines)))


if __name__ == "__main__":
    main()
