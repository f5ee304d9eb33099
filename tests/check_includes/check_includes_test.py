"""scripts/check-includes on small source trees: one that agrees with its declarations, and one change of it per
kind of problem, each with the line the script must print."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-includes"

# Three modules in four layers; `low` holds three targets (one of headers only, one of a system's file) and a
# program, `top` one public and one private dependency.
LOW_CMAKE = ("qm_module(low_values HEADERS values.hpp)\n"
             "if(WIN32)\n  qm_module(low_sys SOURCES win32/sys.cpp)\nelse()\n  qm_module(low_sys SOURCES posix/sys.cpp)\n"
             "endif()\n"
             "qm_module(low SOURCES a.cpp DEPS qm_low_values)\n"
             "add_executable(tool tool.cpp)\n")
BASE = {
    "src/layers.txt": "# bottom first\nlow_values low_sys\nlow\nmid\ntop\n",
    "src/low/CMakeLists.txt": LOW_CMAKE,
    "src/low/values.hpp": "#pragma once\n",
    "src/low/a.hpp": '#pragma once\n#include "low/values.hpp"\n',
    "src/low/a.cpp": '#include "low/a.hpp"\n',
    "src/low/sys.hpp": "#pragma once\n",
    "src/low/posix/sys.cpp": '#include "low/sys.hpp"\n#include "helper.hpp"\n',
    "src/low/win32/sys.cpp": '#include "low/sys.hpp"\n',
    "src/low/tool.cpp": '#include "low/a.hpp"\n',
    "src/mid/CMakeLists.txt": "qm_module(mid DEPS qm_low) # a comment: qm_top\n",
    "src/mid/b.hpp": '#pragma once\n#include "low/a.hpp"\n',
    "src/mid/b.cpp": '#include "mid/b.hpp"\n#include <vector>\n',
    "src/top/CMakeLists.txt": "qm_module(top\n  DEPS qm_mid Other::Lib\n  PRIVATE_DEPS qm_low_values)\n",
    "src/top/c.hpp": '#pragma once\n#include "mid/b.hpp"\n',
    "src/top/c.cpp": '#include "top/c.hpp"\n#include "low/values.hpp"\n',
    "src/top/more/d.cpp": '#  include "low/values.hpp"\n',
}

# name, the files changed (None: removed), the line expected (None: the tree agrees)
CASES = [
    ("agrees", {}, None),
    ("undeclared include from a .cpp",
     {"src/mid/b.cpp": '#include "mid/b.hpp"\n#include "low/values.hpp"\n'},
     "src/mid/b.cpp:2: includes low/values.hpp of qm_low_values; qm_mid does not declare it (src/mid/CMakeLists.txt)"),
    ("every site counted",
     {"src/top/CMakeLists.txt": "qm_module(top DEPS qm_mid)\n"},
     "src/top/c.cpp:2: includes low/values.hpp (and 1 more) of qm_low_values; qm_top does not declare it"),
    ("declared but not included",
     {"src/mid/b.hpp": "#pragma once\n"},
     "src/mid/CMakeLists.txt: qm_mid declares qm_low and includes none of it"),
    ("private dependency that a header needs",
     {"src/top/c.hpp": '#pragma once\n#include "mid/b.hpp"\n#include "low/values.hpp"\n'},
     "src/top/c.hpp:3: includes low/values.hpp of qm_low_values; qm_top declares it in PRIVATE_DEPS, but a header "
     "needs it in DEPS"),
    ("public dependency that only .cpp files need",
     {"src/top/CMakeLists.txt": "qm_module(top DEPS qm_mid qm_low_values)\n"},
     "src/top/CMakeLists.txt: qm_top declares qm_low_values in DEPS, but only its .cpp files include it: PRIVATE_DEPS"),
    ("a header that no HEADERS names goes with its folder's target",
     {"src/low/CMakeLists.txt": LOW_CMAKE.replace("HEADERS values.hpp", "HEADERS other.hpp")},
     "src/top/c.cpp:2: includes low/values.hpp (and 1 more) of qm_low; qm_top does not declare it"),
    ("a header goes with the target of its .cpp in a system's folder",
     {"src/mid/b.cpp": '#include "mid/b.hpp"\n#include "low/sys.hpp"\n'},
     "src/mid/b.cpp:2: includes low/sys.hpp of qm_low_sys; qm_mid does not declare it"),
    ("a header goes with the one target that compiles the files beside it",
     {"src/duo/CMakeLists.txt": "qm_module(duo_a SOURCES a/x.cpp)\nqm_module(duo_b SOURCES b/y.cpp)\n",
      "src/duo/a/x.cpp": "\n", "src/duo/b/y.cpp": "\n", "src/duo/a/only.hpp": "\n",
      "src/layers.txt": "low_values low_sys duo_a duo_b\nlow\nmid\ntop\n",
      "src/mid/b.cpp": '#include "mid/b.hpp"\n#include "duo/a/only.hpp"\n'},
     "src/mid/b.cpp:2: includes duo/a/only.hpp of qm_duo_a; qm_mid does not declare it"),
    ("a header that no target of a folder of several holds",
     {"src/duo/CMakeLists.txt": "qm_module(duo_a SOURCES a.cpp)\nqm_module(duo_b SOURCES b.cpp)\n",
      "src/duo/a.cpp": "\n", "src/duo/b.cpp": "\n", "src/duo/loose.hpp": "\n"},
     "src/duo/loose.hpp: held by none of its folder's targets: name it in the HEADERS of one qm_module"),
    # values.hpp declared by qm_low_values and made by qm_low (values.cpp): holding the values asks for the
    # first, making them for the second, and declaring either is enough.
    ("a values header made above: declaring its maker is enough",
     {"src/low/CMakeLists.txt": LOW_CMAKE.replace("SOURCES a.cpp", "SOURCES a.cpp values.cpp"),
      "src/low/values.cpp": '#include "low/values.hpp"\n',
      "src/top/CMakeLists.txt": "qm_module(top DEPS qm_mid Other::Lib PRIVATE_DEPS qm_low)\n"},
     None),
    ("a values header made above: declaring neither",
     {"src/low/CMakeLists.txt": LOW_CMAKE.replace("SOURCES a.cpp", "SOURCES a.cpp values.cpp"),
      "src/low/values.cpp": '#include "low/values.hpp"\n',
      "src/top/CMakeLists.txt": "qm_module(top DEPS qm_mid Other::Lib)\n"},
     "src/top/c.cpp:2: includes low/values.hpp (and 1 more) of qm_low_values; qm_top does not declare it"),
    ("include reaching up a layer",
     {"src/low/a.cpp": '#include "low/a.hpp"\n#include "mid/b.hpp"\n',
      "src/low/CMakeLists.txt": LOW_CMAKE.replace("DEPS qm_low_values", "DEPS qm_low_values PRIVATE_DEPS qm_mid")},
     "src/low/a.cpp:2: includes mid/b.hpp: qm_mid (src/layers.txt:4) is not below qm_low (src/layers.txt:3)"),
    ("include within one layer",
     {"src/layers.txt": "low_values low_sys\nlow mid\ntop\n"},
     "src/mid/b.hpp:2: includes low/a.hpp: qm_low (src/layers.txt:2) is not below qm_mid (src/layers.txt:2)"),
    ("a program file that reaches up",
     {"src/low/tool.cpp": '#include "top/c.hpp"\n'},
     "src/low/tool.cpp:1: includes top/c.hpp: qm_top is above every target of its folder"),
    ("target on no layer", {"src/layers.txt": "low_values low_sys\nlow\nmid\n"},
     "src/layers.txt: qm_top (src/top/CMakeLists.txt) is on no line"),
    ("layer naming no target", {"src/layers.txt": "low_values low_sys\nlow\nmid\ntop gone\n"},
     "src/layers.txt:4: gone is no qm_module of src/"),
    ("unknown dependency", {"src/mid/CMakeLists.txt": "qm_module(mid DEPS qm_low qm_gone)\n"},
     "src/mid/CMakeLists.txt: qm_mid declares qm_gone, which no qm_module of src/ declares"),
    ("a .cpp that nothing compiles", {"src/low/extra.cpp": "\n"},
     "src/low/extra.cpp: no qm_module of src/low/CMakeLists.txt compiles it"),
    ("an include of a file that is not there", {"src/mid/b.cpp": '#include "mid/b.hpp"\n#include "low/gone.hpp"\n'},
     "src/mid/b.cpp:2: includes low/gone.hpp, which no module holds"),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            if text is None:
                continue
            path = Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return subprocess.run([sys.executable, str(SCRIPT), "--root", root], capture_output=True, text=True, timeout=60)


class CheckIncludes(unittest.TestCase):
    def test_cases(self):
        for name, change, expected in CASES:
            with self.subTest(name):
                result = run({**BASE, **change})
                lines = result.stdout.splitlines()
                if expected is None:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertEqual(len(lines), 1, result.stdout)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertTrue(any(line.startswith(expected) for line in lines),
                                    f"expected a line starting with\n  {expected}\ngot\n{result.stdout}{result.stderr}")

    def test_unreadable_inputs_are_no_verdict(self):
        result = run({**BASE, "src/layers.txt": None})
        self.assertEqual(result.returncode, 2)
        self.assertIn("src/layers.txt is missing", result.stderr)
        result = run({**BASE, "src/mid/CMakeLists.txt": "qm_module(mid DEPS qm_low\n"})
        self.assertEqual(result.returncode, 2)
        self.assertIn("an unclosed qm_module( call", result.stderr)


if __name__ == "__main__":
    unittest.main()
