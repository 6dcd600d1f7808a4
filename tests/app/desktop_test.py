#!/usr/bin/python3
"""The desktop side of the program: registration switches, the MIME type as shared-mime-info and
GIO see it, and the thumbnailer: desktop_test.py PROGRAM EXAMPLES_FOLDER"""

import os
import struct
import subprocess
import sys
import tempfile

PROGRAM, EXAMPLES = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


root = tempfile.mkdtemp(prefix="dav-desktop-")
env = dict(os.environ, XDG_DATA_HOME=f"{root}/share", XDG_DATA_DIRS="/usr/share",
           XDG_CONFIG_HOME=f"{root}/config", HOME=root, TMPDIR=root)
for key in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
    env.pop(key, None)


def run(*args, environment=None):
    return subprocess.run([PROGRAM, *args], env=environment or env, capture_output=True,
                          timeout=120)


share = f"{root}/share"
service = f"{share}/dbus-1/services/qvDAVivezev.DAVivezevApp.service"
entry = f"{share}/applications/CvDaVivezev.desktop"
mime = f"{share}/mime/packages/CvDaVivezev.xml"

# --- registration switches ---------------------------------------------------------------------
for switch in ("/REGSERVER", "-regserver"):
    result = run(switch)
    check(result.returncode == 0 and all(map(os.path.exists, (service, entry, mime))),
          f"{switch} registers ({result.stderr!r})")
result = run("-UnregServer")
check(result.returncode == 0 and not any(map(os.path.exists, (service, entry, mime))),
      f"-UnregServer removes the registration ({result.stderr!r})")

# A data folder that cannot be written: the switch alone reports, "noerror" keeps quiet.
blocked = dict(env, XDG_DATA_HOME=f"{root}/blocked")
open(f"{root}/blocked", "w").close()
result = run("-RegServer", environment=blocked)
check(result.returncode != 0 and result.stderr.startswith(b"qvDAVivezev: "),
      f"a failed registration is reported ({result.stderr!r})")
result = run("-RegServer", "noerror", environment=blocked)
check(result.returncode == 0 and result.stderr == b"", f"noerror ends quietly ({result.stderr!r})")

# Every start registers the file type, whatever the mode (here a server without a bus, which ends).
result = run("-Embedding")
check(result.returncode != 0 and os.path.exists(entry) and os.path.exists(mime),
      f"a start registers the file type ({result.stderr!r})")
run("-UnregServer")

# --- the MIME type, as the desktop's own libraries see it --------------------------------------
run("-RegServer")
text_named_bin = f"{root}/payroll.bin"
with open(os.path.join(EXAMPLES, "payroll-register.rwa"), "rb") as src, \
        open(text_named_bin, "wb") as dst:
    dst.write(src.read())
for path, how in ((os.path.join(EXAMPLES, "payroll-register.rwa"), "by its name"),
                  (text_named_bin, "by its magic TPF0")):
    out = subprocess.run(["gio", "info", "-a", "standard::content-type", path], env=env,
                         capture_output=True, text=True, timeout=60)
    check("standard::content-type: application/x-rwa" in out.stdout,
          f"GIO knows an archive {how}: {out.stdout} {out.stderr}")
check(subprocess.run(["desktop-file-validate", entry], capture_output=True).returncode == 0,
      "the desktop entry is valid")
with open(entry) as f:
    check(f"Exec={os.path.realpath(PROGRAM)} %f\n" in f.read(), "the entry opens a file by name")

# --- thumbnails --------------------------------------------------------------------------------


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is a PNG")
    return struct.unpack(">II", head[16:24])


thumb = f"{root}/thumb.png"
result = run("--thumbnail", os.path.join(EXAMPLES, "payroll-register.rwa"), thumb, "128")
check(result.returncode == 0, f"--thumbnail of an archive ({result.stderr!r})")
if result.returncode == 0:
    width, height = png_size(thumb)
    check(max(width, height) == 128 and min(width, height) > 0, f"longer side 128: {width}x{height}")
for args, what in (((os.path.join(EXAMPLES, "plain-text.txt"), f"{root}/t.png", "128"), "a text"),
                   ((os.path.join(EXAMPLES, "payroll-register.rwa"), f"{root}/t.png", "0"),
                    "size 0"),
                   ((f"{root}/missing.rwa", f"{root}/t.png", "64"), "a missing file")):
    result = run("--thumbnail", *args)
    check(result.returncode != 0 and result.stderr.startswith(b"qvDAVivezev: ")
          and not os.path.exists(f"{root}/t.png"), f"--thumbnail of {what} fails cleanly")

subprocess.run(["rm", "-rf", root])
if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all checks passed")
