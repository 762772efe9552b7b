#!/usr/bin/python3
"""scripts/check-includes on a small tree of its own: a tree that keeps the module
direction passes, and each include planted against it fails, naming the line."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-includes")

# A tree that keeps every rule, with the includes a real one has at each level.
CLEAN_TREE = {
    "platform/os/paths.h": "#pragma once\n#include <string>\n",
    "platform/os/qt/qtmessagebox.cpp": '#include "platform/os/paths.h"\n#include <QMessageBox>\n',
    "platform/afx/wnd.h": '#include "platform/os/qt/qtmessagebox.h"\n#include <QWidget>\n',
    "platform/os/qt/qtmessagebox.h": "#pragma once\n",
    "support/heap.h": '#pragma once\n#include "platform/os/paths.h"\n',
    "gamefs/packagesignature.h": "#pragma once\n#include <cryptopp/integer.h>\n",
    "gamefs/qovafile.h": '#pragma once\n#include "support/heap.h"\n#include "engine/gameapp.h"\n',
    "engine/gameapp.h": '#pragma once\n#include "gamefs/qovafile.h"\n',
    "renderer/zephdevice.h": '#pragma once\n#include "support/heap.h"\n',
    "mapmodel/mapdata.h": '#pragma once\n#include "renderer/zephdevice.h"\n#include "engine/gameapp.h"\n',
    "editor/landrithview.cpp": '#include "mapmodel/mapdata.h"\n#include "platform/afx/wnd.h"\n',
    "update/nyrarun.cpp": (
        '#include "update/zipman/ziparchive.h"\n#include "gamefs/packagesignature.h"\n'
        '#include "platform/os/paths.h"\n#include <ace/Thread.h>\n'
    ),
    "update/zipman/ziparchive.h": "#pragma once\n",
    "testsupport/tempfolder.h": '#pragma once\n#include "platform/os/paths.h"\n',
    "testsupport/scratchapp.h": '#pragma once\n#include "engine/gameapp.h"\n',
    "update/tests/run_test.cpp": '#include "testsupport/tempfolder.h"\n#include "update/tests/runhelpers.h"\n',
    "update/tests/runhelpers.h": '#pragma once\n#include "update/zipman/ziparchive.h"\n',
    "mapmodel/tests/mapdata_test.cpp": '#include "testsupport/scratchapp.h"\n#include "mapmodel/mapdata.h"\n',
    "mapmodel/fuzz/tnt_parse.cpp": '#include "mapmodel/mapdata.h"\n',
    "tools/demodata/demoset.h": '#pragma once\n#include "mapmodel/mapdata.h"\n',
    "editor/tests/gamedata_test.cpp": '#include "tools/demodata/demoset.h"\n',
    "bench/tnt_bench.cpp": '#include "bench/benchdata.h"\n#include "mapmodel/mapdata.h"\n',
    "bench/benchdata.h": "#pragma once\n",
    "engine/tests/gafbytes.h": '#pragma once\n#include "engine/gameapp.h"\n',
    "engine/tests/gaf_test.cpp": '#include "engine/tests/gafbytes.h"\n',
}

# Each planted include, the file it goes in, and what the report must name.
PLANTED = [
    ("upward", "support/heap.cpp", '#include "engine/gameapp.h"\n', "support may not include gameengine"),
    ("update on support", "update/nyrarun.h", '#include "support/heap.h"\n', "update may not include support"),
    ("update on the engine", "update/nyrarun.h", '#include "gamefs/qovafile.h"\n', "may not include gameengine"),
    ("update on Qt", "update/nyrarun.h", "#include <QString>\n", "update does not link Qt"),
    ("engine on Qt", "engine/surface.cpp", "#include <QImage>\n", "gameengine does not link Qt"),
    ("ACE outside update", "support/heap.cpp", "#include <ace/Thread.h>\n", "support does not link ACE"),
    ("renderer on mapmodel", "renderer/zephdevice.cpp", '#include "mapmodel/mapdata.h"\n',
     "renderer may not include mapmodel"),
    ("library on a test helper", "mapmodel/mapdata.cpp", '#include "testsupport/scratchapp.h"\n',
     "includes test-only code"),
    ("update tests through testsupport", "update/tests/folders_test.cpp", '#include "testsupport/scratchapp.h"\n',
     "update/tests may not include gameengine (through testsupport/scratchapp.h)"),
    ("another module's helper", "mapmodel/tests/mapdraw_test.cpp", '#include "engine/tests/gafbytes.h"\n',
     "shared helpers live in testsupport/"),
    ("not from the root", "update/tests/folders_test.cpp", '#include "runhelpers.h"\n',
     "include paths start at the repository root"),
    ("unknown folder", "scratch/probe.cpp", "#include <string>\n", "no rule for this folder"),
]


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    subprocess.run(["git", "init", "-q", root], check=True)
    subprocess.run(["git", "-C", root, "add", "."], check=True)


def check(root):
    result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return result.returncode, result.stdout


class CheckIncludesTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_direction_passes(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, CLEAN_TREE)
            status, output = check(root)
            self.assertEqual(status, 0, output)

    def test_each_planted_include_fails_naming_its_line(self):
        for name, path, include, reason in PLANTED:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, {**CLEAN_TREE, path: "// planted\n" + include})
                status, output = check(root)
                self.assertEqual(status, 1, output)
                self.assertIn(path + ":", output)
                self.assertIn(reason, output)
                self.assertEqual(len(output.splitlines()), 1, output)

    def test_a_shared_helper_not_yet_moved_is_let_through(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {**CLEAN_TREE,
                             "update/tests/transfertestsupport.h": '#pragma once\n#include "update/zipman/ziparchive.h"\n',
                             "tools/tests/host_test.cpp": '#include "update/tests/transfertestsupport.h"\n'})
            status, output = check(root)
            self.assertEqual(status, 0, output)


if __name__ == "__main__":
    unittest.main()
