#!/usr/bin/env python3
"""The C runtime that cmake/mingw-i686.cmake links, with the link rules of each GCC that Debian ships:

    check_toolchain.py CMAKE SOURCE_DIR

Each case configures and builds a one-file C program with the toolchain file, in a folder of its
own, where the compiler the toolchain names prints the case's rule for libgcc in its -dumpspecs and
is otherwise the real one. GCC 12's rule links -lmsvcrt, GCC 13's links it unless -mcrtdll= says
otherwise: with both the program imports crtdll.dll and no msvcrt.dll. A rule that links neither
stops the configuration with that error alone."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CMAKE, SOURCE = sys.argv[1], pathlib.Path(sys.argv[2]).resolve()
TOOLCHAIN = SOURCE / "cmake" / "mingw-i686.cmake"
COMPILER = "i686-w64-mingw32-gcc-win32"
REAL_COMPILER = shutil.which(COMPILER)
OBJDUMP = shutil.which("i686-w64-mingw32-objdump")

GCC12 = (
    "%{mthreads:-lmingwthrd} -lmingw32      %{static|static-libgcc:-lgcc -lgcc_eh}  %{!static:    "
    "%{!static-libgcc:      %{!shared:        %{!shared-libgcc:-lgcc -lgcc_eh}        "
    "%{shared-libgcc:-lgcc_s -lgcc}       }      %{shared:-lgcc_s -lgcc}     }   }     "
    "-lmoldname -lmingwex -lmsvcrt -lkernel32 "
)
GCC14 = GCC12.replace("-lmoldname -lmingwex -lmsvcrt -lkernel32 ",
                      "-lmingwex %{!mcrtdll=*:-lmsvcrt} %{mcrtdll=*:-l%*}    -lkernel32 ")
UCRT = GCC12.replace("-lmsvcrt", "-lucrt")


def configure(folder, rule):
    """Configures and builds the program with `rule` as libgcc's; the finished process of cmake."""
    fake = folder / "bin"
    fake.mkdir(parents=True)
    (fake / "libgcc.rule").write_text(rule + "\n", encoding="utf-8")
    (fake / COMPILER).write_text(
        "#!/bin/sh\n"
        'if [ "$1" = -dumpspecs ]; then\n'
        f'    "{REAL_COMPILER}" -dumpspecs | sed "/^\\*libgcc:$/{{n;r {fake}/libgcc.rule\nd}}"\n'
        "else\n"
        f'    exec "{REAL_COMPILER}" "$@"\n'
        "fi\n",
        encoding="utf-8",
    )
    (fake / COMPILER).chmod(0o755)
    project = folder / "project"
    project.mkdir()
    (project / "CMakeLists.txt").write_text(
        "cmake_minimum_required(VERSION 3.25)\nproject(probe C)\nadd_executable(probe probe.c)\n", encoding="utf-8"
    )
    (project / "probe.c").write_text('#include <stdio.h>\nint main(void) { return puts("") < 0; }\n',
                                     encoding="utf-8")
    environment = {**os.environ, "PATH": f"{fake}{os.pathsep}{os.environ['PATH']}"}
    build = folder / "build"
    done = subprocess.run([CMAKE, "-S", str(project), "-B", str(build), f"-DCMAKE_TOOLCHAIN_FILE={TOOLCHAIN}"],
                          env=environment, capture_output=True, text=True)
    if done.returncode == 0:
        done = subprocess.run([CMAKE, "--build", str(build)], env=environment, capture_output=True, text=True)
    return done, build


class LinkRules(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="check-toolchain-"))
        self.addCleanup(shutil.rmtree, self.folder)

    def test_each_gccs_rule_links_crtdll(self):
        for name, rule in (("GCC 12", GCC12), ("GCC 13 on", GCC14)):
            with self.subTest(name):
                done, build = configure(self.folder / name.replace(" ", "-"), rule)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                (written,) = build.glob("crtdll-*/crtdll-link.rules")
                lines = written.read_text(encoding="utf-8").splitlines()
                self.assertEqual(lines[0], "*libgcc:")
                # The rule as GCC gave it, but for the C runtime.
                self.assertNotIn("msvcrt", lines[1])
                self.assertNotIn("mcrtdll", lines[1])
                self.assertRegex(lines[1], r" \S+/libcrtdll_compat\.a -lcrtdll ")
                self.assertEqual(re.sub(r" \S+/libcrtdll_compat\.a -lcrtdll ", " ", lines[1]).split(),
                                 re.sub(r" -lmsvcrt | %\{!mcrtdll=\*:-lmsvcrt\} %\{mcrtdll=\*:-l%\*\} ", " ",
                                        rule).split())
                imports = subprocess.run([OBJDUMP, "-p", str(build / "probe.exe")], capture_output=True,
                                         text=True, check=True).stdout
                dlls = {dll.lower() for dll in re.findall(r"DLL Name: (\S+)", imports)}
                self.assertIn("crtdll.dll", dlls)
                self.assertNotIn("msvcrt.dll", dlls)

    def test_a_rule_without_msvcrt_stops_with_that_error_alone(self):
        done, _ = configure(self.folder / "ucrt", UCRT)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("no libgcc entry that links -lmsvcrt", done.stderr)
        self.assertEqual(done.stderr.count("CMake Error"), 1, done.stderr)
        self.assertNotIn("CMAKE_MAKE_PROGRAM", done.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
