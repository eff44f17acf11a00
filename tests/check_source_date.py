#!/usr/bin/env python3
"""The time cmake/source_date_epoch.cmake gives the linker, in each kind of source tree:

    check_source_date.py CMAKE MODULE

Each case configures a small project whose only content is the module (no compiler is needed) in
a tree of its own: without git, a git checkout and a worktree with a commit of a known time, and
checkouts git cannot read, which must stop the configuration with git's reason rather than take
the stand-in time of a tree without git."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

CMAKE, MODULE = sys.argv[1], pathlib.Path(sys.argv[2]).resolve()
FALLBACK = 894499200  # 1998-05-07, the date in the program's version text
COMMIT_TIME = 1234567890

# Neither the caller's git configuration (a safe.directory of "*", say) nor their SOURCE_DATE_EPOCH.
ENVIRONMENT = {
    **{k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"},
    "GIT_CONFIG_GLOBAL": os.devnull,
    "GIT_CONFIG_NOSYSTEM": "1",
}


def git(tree, *args):
    subprocess.run(["git", "-C", str(tree), *args], env=ENVIRONMENT, check=True, capture_output=True)


def project(tree):
    tree.mkdir(parents=True, exist_ok=True)
    (tree / "CMakeLists.txt").write_text(
        f'cmake_minimum_required(VERSION 3.25)\nproject(probe NONE)\ninclude("{MODULE}")\n', encoding="utf-8"
    )
    return tree


def checkout(tree):
    project(tree)
    git(tree, "init", "-q")
    git(tree, "add", "CMakeLists.txt")
    stamp = {"GIT_AUTHOR_DATE": f"@{COMMIT_TIME} +0000", "GIT_COMMITTER_DATE": f"@{COMMIT_TIME} +0000"}
    subprocess.run(
        ["git", "-C", str(tree), "-c", "user.name=Test", "-c", "user.email=test@example.invalid",
         "commit", "-q", "-m", "probe"],
        env={**ENVIRONMENT, **stamp},
        check=True,
        capture_output=True,
    )
    return tree


def worktree(tree):
    main = checkout(tree.parent / "main")
    git(main, "worktree", "add", "-q", str(tree))
    return tree


def unreadable(tree):
    """A checkout whose .git names a repository that is not there (a moved or deleted one)."""
    project(tree)
    (tree / ".git").write_text("gitdir: /nonexistent/kastru.git\n", encoding="utf-8")
    return tree


def owned_by_another_user(tree):
    """A clone that another user owns, as root meets it: git refuses it as of dubious ownership."""
    checkout(tree)
    subprocess.run(["chown", "-R", "65534:65534", str(tree)], check=True)
    return tree


def configure(tree, **environment):
    return subprocess.run(
        [CMAKE, "-S", str(tree), "-B", str(tree / "build")],
        env={**ENVIRONMENT, **environment},
        capture_output=True,
        text=True,
    )


class SourceDateEpoch(unittest.TestCase):
    def test_the_time_of_each_kind_of_tree(self):
        for name, make, expected in (
            ("a tree without git", project, FALLBACK),
            ("a git checkout", checkout, COMMIT_TIME),
            ("a worktree of a checkout", worktree, COMMIT_TIME),
        ):
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                tree = make(pathlib.Path(folder) / "source")
                done = configure(tree)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(int((tree / "build" / "source_date_epoch.txt").read_text()), expected)

    def test_a_checkout_git_cannot_read_stops_the_configuration_saying_why(self):
        for name, make, reason, needs_root in (
            ("its repository is gone", unreadable, "not a git repository", False),
            ("another user owns it", owned_by_another_user, "dubious ownership", True),
        ):
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                if needs_root and os.geteuid() != 0:
                    self.skipTest("only root meets a checkout another user owns")
                tree = make(pathlib.Path(folder) / "source")
                done = configure(tree)
                self.assertNotEqual(done.returncode, 0, "configured with a time git did not give")
                self.assertIn("Cannot read the time of the commit", done.stderr)
                self.assertIn(reason, done.stderr)
                self.assertFalse((tree / "build" / "source_date_epoch.txt").exists())
                # The way out the message names: a time of the caller's own.
                done = configure(tree, SOURCE_DATE_EPOCH="1000000000")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(int((tree / "build" / "source_date_epoch.txt").read_text()), 1000000000)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + ["-v"])
