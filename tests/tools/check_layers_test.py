#!/usr/bin/env python3
"""The layer checker against the project's own rule file, on a small tree made for each case:
a tree that keeps the rules passes, and one planted include (or call) that breaks a rule is
reported with its file, its line and what it includes."""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECKER = os.path.join(ROOT, "tools", "check-layers.py")
RULES = os.path.join(ROOT, "tools", "layer-rules.txt")

_found = importlib.util.spec_from_file_location("check_layers", CHECKER)
check_layers = importlib.util.module_from_spec(_found)
_found.loader.exec_module(check_layers)

# One file in each layer, each including what its layer may; the comments and texts name
# headers and calls that would break a rule if they were code.
CLEAN_TREE = {
    "engine/core/Log.h": '#pragma once\n#include <string>\n#include <fmt/format.h>\n',
    "engine/core/Log.cpp": (
        '#include "engine/core/Log.h"\n'
        '// #include "src/game/Player.h" is not for the engine\n'
        '/* and neither is\n#include <SDL.h>\n*/\n'
        'const char* k = "SDL_CreateWindow(\\"x\\") #include <curl/curl.h>";\n'
        "int big = 1'000'000; char q = '\\'';\n"
        'const char* raw = R"x(SDL_PollEvent)" still text)x";\n'
    ),
    "engine/desktop/Presenter.h": '#pragma once\n#include <SDL.h>\n',
    "engine/desktop/DesktopBackend.h": '#pragma once\n#include "engine/core/Log.h"\n',
    "engine/desktop/WindowPlatform.cpp": (
        '#include "engine/desktop/Presenter.h"\n#include <SDL_mixer.h>\n#include <spawn.h>\n'
        'void f() { SDL_CreateWindow("", 0, 0, 1, 1, 0); posix_spawnp(nullptr, "", 0, 0, 0, 0); }\n'
    ),
    "engine/codec/Image.cpp": '#include <SDL.h>\n#include <SDL_image.h>\nvoid g() { IMG_Load_RW(nullptr, 1); SDL_FreeSurface(nullptr); }\n',
    "engine/physics/Physics2DImpl.h": '#pragma once\n#include <box2d/box2d.h>\n',
    "engine/physics/Physics2D.cpp": '#include "Physics2DImpl.h"\n',
    "engine/net/HttpClient.cpp": '#include <curl/curl.h>\n#include "engine/core/Log.h"\n',
    "protocol/Records.h": '#pragma once\n#include <cstdint>\n#include <string>\n#include <nlohmann/json.hpp>\n',
    "src/online/ScoreBoard.cpp": '#include "engine/core/Log.h"\n#include "protocol/Records.h"\n#include <unistd.h>\n',
    "scenes/Builders.cpp": '#include "src/online/ScoreBoard.h"\n#include "scenes/SceneKit.h"\n',
    "app/main.cpp": '#include "engine/desktop/DesktopBackend.h"\n#include "scenes/Builders.h"\n#include <CLI/CLI.hpp>\n',
    "server/http/Service.cpp": '#include "server/board/Board.h"\n#include "protocol/Records.h"\n',
    "server/http/HttpServer.cpp": '#include "server/http/Exchange.h"\n#include <boost/beast/http.hpp>\n',
    "server/tests/support/RawClient.cpp": '#include <httplib.h>\n',
    "server/store/sqlite/SqliteStore.cpp": '#include <sqlite3.h>\n',
    "server/tests/support/Spawn.cpp": '#include <spawn.h>\n#include <gtest/gtest.h>\n',
    "server/tests/game/RecordsTest.cpp": '#include "support/Spawn.h"\n#include "src/online/ScoreBoard.h"\n',
    "tests/engine/desktop/GamepadsTest.cpp": '#include <SDL.h>\n#include "engine/desktop/Presenter.h"\nint e = SDL_PollEvent(nullptr);\n',
    "tools/artgen.cpp": '#include <SDL.h>\n#include <SDL_image.h>\n',
    # A build tree holds copies and generated files that are not the project's sources.
    "build/CMakeCache.txt": "",
    "build/_deps/curl/lib/easy.c": '#include <curl/curl.h>\n',
    ".cache/clangd/x.cpp": '#include <curl/curl.h>\n',
}


def write_tree(top, files):
    for rel, text in files.items():
        path = os.path.join(top, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


class LayerChecker(unittest.TestCase):
    def faults_with(self, planted):
        files = dict(CLEAN_TREE)
        for rel, text in planted.items():
            files[rel] = files.get(rel, "") + text
        with tempfile.TemporaryDirectory() as top:
            write_tree(top, files)
            faults, _ = check_layers.check(top, RULES)
        return faults

    def test_a_tree_that_keeps_the_rules_passes(self):
        self.assertEqual(self.faults_with({}), [])

    def test_a_planted_include_is_named_with_its_file_and_line(self):
        cases = [
            # (file, planted text appended, expected start of the one fault)
            ("engine/core/Log.cpp", '#include "src/game/Player.h"\n',
             'engine/core/Log.cpp:9: includes "src/game/Player.h", which engine/ may not include'),
            ("engine/render/Raster.cpp", '#include "server/store/Store.h"\n',
             'engine/render/Raster.cpp:1: includes "server/store/Store.h", which engine/ may not include'),
            ("engine/scene/Scene.cpp", '#include "protocol/Records.h"\n',
             'engine/scene/Scene.cpp:1: includes "protocol/Records.h", which engine/ may not include'),
            ("engine/scene/Scene.cpp", '#include "app/Options.h"\n',
             'engine/scene/Scene.cpp:1: includes "app/Options.h", which engine/ may not include'),
            ("src/game/Player.cpp", "#include <SDL.h>\n",
             "src/game/Player.cpp:1: includes <SDL.h>, which only engine/desktop/"),
            ("src/game/Player.cpp", '  #  include "SDL2/SDL_events.h"\n',
             "src/game/Player.cpp:1: includes <SDL2/SDL_events.h>, which only engine/desktop/"),
            ("scenes/Builders.cpp", "#include <box2d/b2_world.h>\n",
             "scenes/Builders.cpp:3: includes <box2d/b2_world.h>, which only engine/physics/ may include"),
            ("engine/platform/UrlOpener.cpp", "#include <curl/curl.h>\n",
             "engine/platform/UrlOpener.cpp:1: includes <curl/curl.h>, which only engine/net/ may include"),
            ("engine/audio/AudioSystem.cpp", "#include <SDL_mixer.h>\n",
             "engine/audio/AudioSystem.cpp:1: includes <SDL_mixer.h>, which only engine/desktop/ may include"),
            ("engine/ui/UISystem.cpp", "#include <SDL.h>\n",
             "engine/ui/UISystem.cpp:1: includes <SDL.h>, which only engine/desktop/"),
            ("src/online/ScoreBoard.cpp", "#include <httplib.h>\n",
             "src/online/ScoreBoard.cpp:4: includes <httplib.h>, which only server/tests/ server/bench/ tests/ bench/ may include"),
            ("server/http/Service.cpp", "#include <httplib.h>\n",
             "server/http/Service.cpp:3: includes <httplib.h>, which only server/tests/ server/bench/ tests/ bench/ may include"),
            ("server/http/Service.cpp", "#include <boost/asio.hpp>\n",
             "server/http/Service.cpp:3: includes <boost/asio.hpp>, which only server/http/HttpServer.cpp may include"),
            ("src/util/Launch.cpp", "#include <spawn.h>\n",
             "src/util/Launch.cpp:1: includes <spawn.h>, which only engine/desktop/ tests/ server/tests/ may include"),
            ("server/board/Board.cpp", '#include "engine/core/Log.h"\n',
             'server/board/Board.cpp:1: includes "engine/core/Log.h", which server/ may not include'),
            ("server/http/Service.cpp", '#include "src/online/ScoreBoard.h"\n',
             'server/http/Service.cpp:3: includes "src/online/ScoreBoard.h", which server/ may not include'),
            ("server/board/Board.cpp", "#include <sqlite3.h>\n",
             "server/board/Board.cpp:1: includes <sqlite3.h>, which only server/store/"),
            ("protocol/Routes.h", '#include "server/http/Service.h"\n',
             'protocol/Routes.h:1: includes "server/http/Service.h", which protocol/ may not include'),
            ("protocol/Routes.h", "#include <fmt/format.h>\n",
             "protocol/Routes.h:1: includes <fmt/format.h>, which protocol/ may not include"),
            ("protocol/Routes.h", "#include <stdint.h>\n",
             "protocol/Routes.h:1: includes <stdint.h>, which protocol/ may not include"),
            ("app/main.cpp", '#include "server/main.h"\n',
             'app/main.cpp:4: includes "server/main.h", which app/ may not include'),
            # Through the project's own headers: the include that brings the library is named.
            ("src/game/Player.cpp", '#include "engine/physics/Physics2DImpl.h"\n',
             'src/game/Player.cpp:1: includes "engine/physics/Physics2DImpl.h", which brings in <box2d/box2d.h>; '
             "only engine/physics/ may include it"),
            # A header that many include is named alone, where the rule is first broken.
            ("engine/core/Log.h", "#include <SDL.h>\n",
             "engine/core/Log.h:4: includes <SDL.h>, which only engine/desktop/"),
            # Calls that only the desktop backend makes, in a file that may include SDL to decode.
            ("engine/codec/Image.cpp", "void* w = SDL_CreateWindow(0, 0, 0, 1, 1, 0);\n",
             "engine/codec/Image.cpp:4: uses SDL_CreateWindow, which only engine/desktop/ tests/engine/desktop/ may use"),
            ("engine/codec/Image.cpp", "char* c = SDL_GetClipboardText();\n",
             "engine/codec/Image.cpp:4: uses SDL_GetClipboardText, which only engine/desktop/"),
            ("engine/platform/ShareSheet.cpp", "int p = fork();\n",
             "engine/platform/ShareSheet.cpp:1: uses fork, which only engine/desktop/ tests/ server/tests/ tools/sweep/ server/verify/VerifierProcess.cpp may use"),
        ]
        for rel, text, expected in cases:
            with self.subTest(file=rel, planted=text.strip()):
                faults = self.faults_with({rel: text})
                self.assertTrue(faults, "the planted line was not reported")
                self.assertEqual({f.split(": ", 1)[0] for f in faults}, {expected.split(": ", 1)[0]}, faults)
                self.assertTrue(faults[0].startswith(expected), faults)
                self.assertIn("tools/layer-rules.txt:", faults[0], "the fault names the rule it breaks")

    def test_the_desktop_backend_is_picked_in_the_application_only(self):
        faults = self.faults_with({"src/game/Player.cpp": '#include "engine/desktop/Presenter.h"\n'})
        self.assertEqual(len(faults), 2, faults)
        self.assertTrue(faults[0].startswith(
            'src/game/Player.cpp:1: includes "engine/desktop/Presenter.h", which only engine/desktop/ app/'), faults)
        self.assertIn("which brings in <SDL.h>", faults[1])

    def test_the_command_line_exits_1_on_a_fault_and_2_on_rules_it_cannot_read(self):
        with tempfile.TemporaryDirectory() as top:
            write_tree(top, CLEAN_TREE)
            ok = subprocess.run([sys.executable, CHECKER, "--rules", RULES, top], capture_output=True, text=True)
            self.assertEqual(ok.returncode, 0, ok.stdout + ok.stderr)

            write_tree(top, {"src/game/Player.cpp": "#include <curl/curl.h>\n"})
            bad = subprocess.run([sys.executable, CHECKER, "--rules", RULES, top], capture_output=True, text=True)
            self.assertEqual(bad.returncode, 1)
            self.assertIn("src/game/Player.cpp:1: includes <curl/curl.h>", bad.stdout)

            broken = os.path.join(top, "broken-rules.txt")
            for text in ["folder engine/ includes engine/*\n", 'header "x" only in\n', "name ( only in src/\n",
                         "limit src/ to engine/\n", "folder engine may include <*>\n"]:
                with open(broken, "w", encoding="utf-8") as f:
                    f.write("# a comment\n" + text)
                run = subprocess.run([sys.executable, CHECKER, "--rules", broken, top], capture_output=True, text=True)
                self.assertEqual(run.returncode, 2, text)
                self.assertIn("line 2", run.stderr, text)


if __name__ == "__main__":
    unittest.main()
