#!/usr/bin/env python3
"""Cases of the API reference's input filter: what each kind of header comment becomes."""
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, __file__.rsplit("/", 1)[0])
from doxygen_filter import filter_lines  # noqa: E402

CASES = [
    ("the top block documents the file",
     "// What this is for.\n// More.\n#pragma once\n",
     "/// What this is for. @file\n/// More.\n#pragma once\n"),
    ("a comment above a declaration documents it",
     "#pragma once\n\n// Opens it.\nbool open();\n",
     "#pragma once\n\n/// Opens it.\nbool open();\n"),
    ("a comment after a declaration documents it",
     "#pragma once\nint depth = 2;  // most values held\n",
     "#pragma once\nint depth = 2;  ///< most values held\n"),
    ("a // inside a string is no comment",
     '#pragma once\nconst char* url = "http://x";\n',
     '#pragma once\nconst char* url = "http://x";\n'),
    ("a comment before a blank line stays plain",
     "#pragma once\n\n// --- Setters ---\n\nvoid set();\n",
     "#pragma once\n\n// --- Setters ---\n\nvoid set();\n"),
    ("a heading names the run below it as a group",
     "#pragma once\n\n// Commands.\nvoid a();\n// Sends b.\nvoid b();\n\nvoid c();\n",
     "#pragma once\n\n/// @name Commands\n/*@{*/ void a();\n/// Sends b.\nvoid b();\n/*@}*/\nvoid c();\n"),
    ("a short comment that is no plain words describes its declaration",
     "#pragma once\n\n// openPort(0, 9600).\nbool openPort();\n",
     "#pragma once\n\n/// openPort(0, 9600).\nbool openPort();\n"),
    ("one line above three undocumented declarations names them",
     "#pragma once\n\n// Forwarders to the window.\nint a();\nint b();\nint c();\n",
     "#pragma once\n\n/// @name Forwarders to the window\n/*@{*/ int a();\nint b();\nint c();\n/*@}*/"),
    ("one line above two declarations describes the first",
     "#pragma once\n\n// Takes a mode; others keep the mode.\nvoid setMode(int m);\nint mode();\n",
     "#pragma once\n\n/// Takes a mode; others keep the mode.\nvoid setMode(int m);\nint mode();\n"),
    ("a comment above a class documents the class, heading or not",
     "#pragma once\n\n// The style record.\nclass Style {};\n",
     "#pragma once\n\n/// The style record.\nclass Style {};\n"),
    ("an indented example becomes code",
     "// Events.\n//\n//   a += b;\n#pragma once\n",
     "/// Events. @file\n///\n///       a += b;\n#pragma once\n"),
]


class FilterCases(unittest.TestCase):
    def test_cases(self):
        for name, source, expected in CASES:
            with self.subTest(name):
                lines = source.split("\n")
                out = filter_lines(lines)
                self.assertEqual("\n".join(out), expected)
                self.assertEqual(len(out), len(lines), "line numbers must stay")


if __name__ == "__main__":
    unittest.main()
