#!/usr/bin/env python3
"""The include checker fed small trees: each breach of a rule a README states
is refused, naming that README, and what the rules allow passes.

The breaches are written out here, not taken from the checker's own table,
so a rule dropped from the table fails this test."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_includes")
_loader = importlib.machinery.SourceFileLoader("check_includes", CHECKER)
_spec = importlib.util.spec_from_loader("check_includes", _loader)
check_includes = importlib.util.module_from_spec(_spec)
_loader.exec_module(check_includes)


def check(args):
    """The checker's exit code and what it wrote to standard error."""
    errors = io.StringIO()
    with contextlib.redirect_stderr(errors), contextlib.redirect_stdout(io.StringIO()):
        code = check_includes.main(args)
    return code, errors.getvalue()

STORE_CMAKE = """parvello_library(store
  SOURCES
    store.cpp
  LIBS parvello_json)

parvello_library(store_host
  SOURCES
    download_tracking.cpp
  LIBS parvello_store)
"""

# (file, its text, the README the refusal names). One row per rule.
BREACHES = (
    ("platform/text/a.cpp", '#include "src/lib/run.h"', "platform/host/README.md"),
    ("platform/text/a.cpp", '#include "context/app_context.h"', "platform/host/README.md"),
    ("contract/a.h", '#include "context/app_context.h"', "contract/README.md"),
    ("contract/a.h", '#include "src/store/store.h"', "contract/README.md"),
    ("contract/a.h", '#include "platform/fs/fs.h"', "contract/README.md"),
    ("context/a.cpp", '#include "src/store/store.h"', "context/README.md"),
    ("context/a.cpp", '#include "contract/event_table.h"', "context/README.md"),
    ("src/store/a.cpp", "#include <unistd.h>", "README.md"),
    ("context/a.cpp", "#include <curl/curl.h>", "context/README.md"),
    ("contract/a.h", "#include <openssl/evp.h>", "contract/README.md"),
    ("platform/fs/a.cpp", "#include <QFile>", "platform/host/qt/README.md"),
    ("src/windows/a.cpp", '#include "platform/host/headless/headless_session.h"', "README.md"),
    ("src/lib/run.cpp", '#include "platform/host/qt/qt_backend.h"', "README.md"),
    ("src/lib/run_desktop.cpp", '#include "platform/host/qt/content_view.h"', "src/lib/README.md"),
    ("platform/clock/a.cpp", '#include "platform/log/log.h"', "platform/clock/README.md"),
    ("platform/log/a.cpp", '#include "platform/json/json.h"', "platform/log/README.md"),
    ("platform/json/a.cpp", '#include "platform/fs/fs.h"', "platform/json/README.md"),
    ("platform/url/a.cpp", '#include "platform/json/json.h"', "platform/url/README.md"),
    ("platform/fs/a.cpp", '#include "platform/json/json.h"', "platform/fs/README.md"),
    ("platform/filter/a.cpp", '#include "platform/fs/fs.h"', "platform/filter/README.md"),
    ("platform/host/a.cpp", '#include "platform/crypto/sha256.h"', "platform/host/README.md"),
    ("platform/host/a.cpp", '#include "platform/host/qt/qt_backend.h"', "platform/host/README.md"),
    ("platform/host/headless/a.cpp", '#include "platform/host/qt/qt_backend.h"',
     "platform/host/headless/README.md"),
    ("platform/host/qt/a.cpp", '#include "platform/fs/fs.h"', "platform/host/qt/README.md"),
    ("platform/host/qt/a.cpp", '#include "platform/host/headless/headless_session.h"',
     "platform/host/qt/README.md"),
    ("src/dispatch/a.cpp", '#include "src/store/store.h"', "src/dispatch/README.md"),
    ("src/run_state/a.cpp", '#include "src/store/store.h"', "src/run_state/README.md"),
    ("src/store/store.cpp", '#include "src/tab_model/browser_state.h"', "src/store/README.md"),
    ("src/store/store.cpp", '#include "platform/host/app_host.h"', "src/store/README.md"),
    ("src/store/download_tracking.cpp", '#include "src/windows/tabs.h"', "src/store/README.md"),
    ("src/tab_model/a.cpp", '#include "src/store/download_tracking.h"', "src/tab_model/README.md"),
    ("src/tab_model/a.cpp", '#include "src/windows/tabs.h"', "src/tab_model/README.md"),
    ("src/permissions/a.cpp", '#include "src/store/store.h"', "src/permissions/README.md"),
    ("src/permission_engine/a.cpp", '#include "src/windows/tabs.h"', "src/permission_engine/README.md"),
    ("src/velmoray/a.cpp", '#include "src/windows/tabs.h"', "src/velmoray/README.md"),
    ("src/update/a.cpp", '#include "src/tab_model/browser_state.h"', "src/update/README.md"),
    ("src/windows/a.cpp", '#include "src/browser/navigation.h"', "src/windows/README.md"),
    ("src/windows/a.cpp", '#include "src/lib/run.h"', "src/windows/README.md"),
    ("src/browser/a.cpp", '#include "src/windows/tabs.h"', "src/browser/README.md"),
    ("src/browser/a.cpp", '#include "src/corvanta_id/identity_settings.h"', "src/browser/README.md"),
    ("src/corvanta_id/a.cpp", '#include "src/murzen/commands/vault_state.h"', "src/corvanta_id/README.md"),
    ("src/murzen/a.cpp", '#include "src/lib/run.h"', "src/murzen/README.md"),
)

# A rule that refuses several folders refuses each of them: one breach per
# refused folder, so a folder dropped from a row fails this test.
EVERY_REFUSED = (
    ("platform/text/a.cpp", "platform/host/README.md", ("contract/", "context/", "src/")),
    ("contract/a.h", "contract/README.md", ("context/", "src/")),
    ("src/windows/a.cpp", "README.md", ("platform/host/qt/", "platform/host/headless/")),
    ("src/lib/run_desktop.cpp", "src/lib/README.md", ("platform/host/qt/", "platform/host/headless/")),
    ("platform/host/a.cpp", "platform/host/README.md", ("platform/host/qt/", "platform/host/headless/")),
    ("src/windows/a.cpp", "src/windows/README.md", ("src/browser/", "src/corvanta_id/", "src/murzen/", "src/lib/")),
    ("src/browser/a.cpp", "src/browser/README.md", ("src/windows/", "src/corvanta_id/", "src/murzen/", "src/lib/")),
    ("src/corvanta_id/a.cpp", "src/corvanta_id/README.md", ("src/murzen/", "src/lib/")),
    ("src/murzen/a.cpp", "src/murzen/README.md", ("src/lib/",)),
)

# What the rules allow: a tree holding only these passes.
ALLOWED = (
    ("src/windows/a_test.cpp", '#include "src/browser/navigation.h"\n#include <QString>'),
    ("platform/url/url_bench.cpp", '#include "platform/json/json.h"'),
    ("src/lib/run_desktop.cpp", '#include "platform/host/qt/qt_backend.h"'),
    ("src/headless_main.cpp", '#include "platform/host/headless/headless_driver.h"'),
    ("context/a.cpp", '#include "src/store/update_policy.h"\n#include "contract/command_table.h"'),
    ("context/tools/embed.cpp", "#include <unistd.h>"),
    ("src/tab_model/a.cpp", '#include "src/store/store.h"'),
    ("src/store/store.h", "// the plain store's header"),
    ("src/store/download_tracking.cpp", '#include "src/tab_model/browser_state.h"\n'
     '#include "src/dispatch/event_emit.h"\n#include "platform/host/app_host.h"'),
    ("src/store/store.cpp", '#include "src/store/store.h"\n#include "platform/json/json.h"'),
    ("platform/host/qt/a.cpp", "#include <QString>\n#include \"platform/json/json.h\""),
    ("platform/log/a.cpp", '#include "platform/text/utf8.h"'),
    ("src/browser/a.cpp", '#include "src/velmoray/velmoray_engine.h"\n#include "src/tab_model/tab_target.h"'),
)


def run_checker(files):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "src", "store"))
        with open(os.path.join(root, "src", "store", "CMakeLists.txt"), "w") as f:
            f.write(STORE_CMAKE)
        for path, text in files:
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "a") as f:
                f.write(text + "\n")
        return check(["--root", root])


class CheckIncludes(unittest.TestCase):
    def test_each_rule_refuses_its_breach(self):
        for path, text, readme in BREACHES:
            with self.subTest(path=path, include=text):
                code, errors = run_checker([(path, text)])
                self.assertEqual(code, 1, errors)
                self.assertIn(f"{path}:1: includes", errors)
                self.assertIn(f"({readme}:", errors)

    def test_each_refused_folder_of_a_rule_is_refused(self):
        for path, readme, folders in EVERY_REFUSED:
            for folder in folders:
                text = f'#include "{folder}x/y.h"'
                with self.subTest(path=path, include=text):
                    code, errors = run_checker([(path, text)])
                    self.assertEqual(code, 1, errors or f"the checker let {path} include {folder}")
                    self.assertIn(f"{path}:1: includes", errors)
                    self.assertIn(f"({readme}:", errors)

    def test_what_the_rules_allow_passes(self):
        code, errors = run_checker(ALLOWED)
        self.assertEqual(code, 0, errors)

    def test_a_header_the_plain_store_compiles_keeps_its_rule(self):
        # store.cpp reaches the framework through a header of its own folder.
        code, errors = run_checker([
            ("src/store/store.cpp", '#include "src/store/helper.h"'),
            ("src/store/helper.h", '#include "platform/host/app_host.h"'),
        ])
        self.assertEqual(code, 1, errors)
        self.assertIn("src/store/helper.h:1: includes", errors)

    def test_windows_and_page_content_link_apart(self):
        code, errors = run_checker([
            ("src/windows/CMakeLists.txt", "parvello_library(windows\n  SOURCES a.cpp\n  LIBS parvello_browser)"),
        ])
        self.assertEqual(code, 1, errors)
        self.assertIn("the windows library links parvello_browser", errors)

    def test_this_checkout_holds_the_rules(self):
        code, errors = check([])
        self.assertEqual(code, 0, errors)


if __name__ == "__main__":
    unittest.main()
