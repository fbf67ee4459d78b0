#!/usr/bin/env python3
"""Input filter of the API reference: turns the headers' plain comments into Doxygen's.

The headers are written with ordinary // comments. For the reference:
  - the comment block at the top of a file documents the file (@file);
  - a comment right above a declaration documents it, and a comment after a declaration on
    its line documents it too (///<);
  - a heading ("// Commands.", a few plain words) names the run of two or more
    declarations below it, up to the next blank line, as a group; so does a one-line
    comment above three or more declarations without comments of their own ("//
    Forwarders to the current window."), and one above declarations that carry their
    comments on their lines;
  - a comment followed by a blank line stays a plain comment (it speaks of what follows
    in general).
Line numbers are kept, so Doxygen's messages point at the header's own lines.
"""
import re
import sys

COMMENT = re.compile(r"^(\s*)//(?!/)\s?(.*)$")
TRAILING = re.compile(r"^(.*?\S)(\s+)//(?!/)\s?(.*)$")
ACCESS = re.compile(r"^\s*(public|protected|private)\s*:\s*$")
HEADING = re.compile(r"^[A-Za-z][A-Za-z ,'-]*\.$")  # words only: "Board state."
TYPE_START = re.compile(r"^\s*(class|struct|enum|union|template)\b")
HEADING_WORDS = 4
GROUP_MIN = 3  # a comment above fewer declarations describes the first of them
GROUP_START = "/*@{*/ "
GROUP_END = "/*@}*/"


def outside_strings(code):
    """True when the text has no open string or character literal at its end."""
    return code.count('"') % 2 == 0 and code.count("'") % 2 == 0


def trailing_comment(line):
    """(code, space, text) of a comment after code on the line, or None."""
    match = TRAILING.match(line)
    if not match or line.lstrip().startswith("#") or not outside_strings(match.group(1)):
        return None
    return match.groups()


def is_heading(block, before):
    """A one-line comment of a few plain words after a blank line or an access label."""
    if len(block) != 1:
        return False
    text = block[0][1].strip()
    if not HEADING.match(text) or len(text.split()) > HEADING_WORDS:
        return False
    if before is not None:
        before = before.replace(GROUP_END, "")
    return before is None or not before.strip() or ACCESS.match(before) is not None


def run_after(lines, start):
    """The declarations from `start` up to a blank line, an access label or a closing brace:
    (end, declarations, documented) when every line is a whole one-line declaration or a
    comment, else None."""
    end, declarations, documented = start, 0, False
    while end < len(lines):
        line = lines[end]
        stripped = line.strip()
        if not stripped or ACCESS.match(line) or stripped.startswith(("}", "#")):
            break
        if COMMENT.match(line):
            documented = True
        else:
            trailing = trailing_comment(line)
            code = (trailing[0] if trailing else line).strip()
            if trailing:
                documented = True
            balanced = code.count("(") == code.count(")") and code.count("{") == code.count("}")
            if not balanced or not code.endswith((";", "}")) or TYPE_START.match(code):
                return None
            declarations += 1
        end += 1
    return end, declarations, documented


def doc_line(indent, text):
    """A doc comment line; text indented by two spaces or more is an example: code."""
    if text.startswith("  "):
        text = "    " + text
    return f"{indent}/// {text}".rstrip()


def filter_lines(lines):
    out = []
    group_end = None  # line index that closes the open group
    i = 0
    top = True  # still in the comment block that opens the file
    while i < len(lines):
        if i == group_end:
            out.append(f"{GROUP_END} {lines[i]}".rstrip() if lines[i].strip() else GROUP_END)
            group_end = None
            i += 1
            continue
        match = COMMENT.match(lines[i])
        if not match:
            if lines[i].strip():
                top = False
            trailing = trailing_comment(lines[i])
            if trailing:
                code, space, text = trailing
                out.append(f"{code}{space}///< {text}")
            else:
                out.append(lines[i])
            i += 1
            continue
        # A block of full-line comments.
        block = []
        while i < len(lines) and i != group_end and COMMENT.match(lines[i]):
            match = COMMENT.match(lines[i])
            block.append((match.group(1), match.group(2)))
            i += 1
        before = out[-1] if out else None
        after = lines[i] if i < len(lines) else ""
        if top:
            # @file with nothing after it on its line names the file being read.
            indent, text = block[0]
            out.append(f"{indent}/// {text} @file")
            out.extend(doc_line(indent, text) for indent, text in block[1:])
            top = False
            continue
        if not after.strip():
            out.extend(f"{indent}// {text}".rstrip() for indent, text in block)
            continue
        if TYPE_START.match(after):
            out.extend(doc_line(indent, text) for indent, text in block)
            continue
        run = run_after(lines, i)
        heading = is_heading(block, before)
        names_run = group_end is None and run is not None and run[1] >= 2 and (
            heading or (len(block) == 1 and run[1] >= GROUP_MIN and not run[2]) or
            (len(block) == 1 and trailing_comment(after) is not None))
        if names_run:
            indent, text = block[0]
            out.append(f"{indent}/// @name {text.strip().rstrip('.')}")
            lines = lines[:i] + [f"{GROUP_START}{lines[i]}"] + lines[i + 1:]
            group_end = run[0]
        elif trailing_comment(after):
            out.extend(f"{indent}// {text}".rstrip() for indent, text in block)
        else:
            out.extend(doc_line(indent, text) for indent, text in block)
    if group_end is not None:
        out.append(GROUP_END)
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        lines = source.read().split("\n")
    sys.stdout.write("\n".join(filter_lines(lines)))


if __name__ == "__main__":
    main()
