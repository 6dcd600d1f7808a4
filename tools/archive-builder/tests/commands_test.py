#!/usr/bin/env python3
"""End-to-end checks of the batch commands --info and --merge on the bundled examples and on
broken files: qvDAVivezev PROGRAM EXAMPLES_FOLDER."""

import json
import os
import subprocess
import sys
import tempfile

PROGRAM, EXAMPLES = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(*args):
    return subprocess.run([PROGRAM, *args], capture_output=True, timeout=60)


def info(path, *options):
    result = run("--info", path, *options)
    check(result.returncode == 0, f"--info {path} exits 0 (stderr: {result.stderr!r})")
    return json.loads(result.stdout.decode("utf-8"))


def example(name):
    return os.path.join(EXAMPLES, name)


def expect_failure(args, message, folder=None):
    before = sorted(os.listdir(folder)) if folder else None
    result = run(*args)
    check(result.returncode != 0, f"{args} fails")
    check(result.stdout == b"", f"{args} prints nothing on standard output")
    check(message.encode() in result.stderr, f"{args} says {message!r} (said {result.stderr!r})")
    if folder:
        check(sorted(os.listdir(folder)) == before, f"{args} leaves no file behind")


# --- info of every format -------------------------------------------------------------------
payroll = info(example("payroll-register.rwa"))
check(payroll["format"] == "rwa" and payroll["version"] == 2, "payroll is a version 2 archive")
check(payroll["reportType"] == "rtReport" and payroll["pixelsPerInch"] == 96, "payroll header")
check(payroll["pageCount"] == 7 and len(payroll["pages"]) == 7, "payroll has 7 pages")
first = payroll["pages"][0]
check(first["number"] == 1 and first["width"] == 816 and first["height"] == 1056, "page 1 size")
check(first["pageSize"] == "psLetter" and first["pageOrientation"] == "rpoPortrait", "page 1 paper")
check(first["duplexing"] is True and first["trayName"] == "Upper" and first["outBin"] == 1,
      "page 1 duplex, tray and bin")
check(first["texts"][:3] == ["Payroll Register",
                             "Northwind Components Ltd. \u2013 Period 2026-11",
                             "Department: Production"], "page 1 texts in order, as UTF-8")
check("M\u00fcller, Anna" in first["texts"], "ANSI names arrive as UTF-8")
check("Employee copy" not in first["texts"], "layer 2 is hidden on page 1")
check(first["placements"] > len(first["texts"]), "placements count frames and lines too")
sixth = payroll["pages"][5]
check(sixth["pageOrientation"] == "rpoLandscape" and sixth["trayName"] == "Manual feed",
      "page 6 is landscape from the manual feed")
check(payroll["pages"][0]["repositoryOffset"] == payroll["pages"][2]["repositoryOffset"]
      != payroll["pages"][3]["repositoryOffset"], "pages 1-3 share a repository, page 4 not")
check(payroll["marks"][1] == {"pageNum": 5, "left": 40, "top": 124, "width": 300, "height": 36,
                              "text": "Approved by H. Gr\u00fcn"}, "marks")

layered = info(example("payroll-register.rwa"), "--layers", "2,3")
check("Employee copy" in layered["pages"][0]["texts"], "--layers 2 shows layer 2")
check(any(t.startswith("Audit note") for t in layered["pages"][4]["texts"]),
      "--layers 3 shows the audit note")
check(not any(t.startswith("Audit note") for t in payroll["pages"][4]["texts"]),
      "the audit note is hidden without --layers")

tax = info(example("tax-form.rwa"))
check(tax["reportType"] == "rtTaxReturn" and tax["pageCount"] == 2, "tax form")
check("078051120" in tax["pages"][0]["texts"], "digit-net texts are listed")
images = info(example("images.rwa"))
check(images["pages"][0]["pageSize"] == "psA4" and images["pages"][0]["placements"] == 9,
      "images page")
check(info(example("plain-text.txt")) == {"format": "text"}, "plain text")
check(info(example("statement.xml")) == {"format": "xml"}, "xml")

with tempfile.TemporaryDirectory() as folder:
    def write(name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    check(info(write("secured.rws", b"RWS\x03" + bytes(40))) == {"format": "envelope", "flags": 3},
          "envelope flags")
    # Envelopes: described by their flags, and with the password (or none needed) in full.
    password = write("password.txt", b"Sesame 1\n")
    secured = os.path.join(folder, "payroll.rws")
    result = run("--secure", example("payroll-register.rwa"), "-o", secured,
                 "--preview-password-file", password, "--compress")
    check(result.returncode == 0, f"--secure works ({result.stderr!r})")
    check(info(secured) == {"format": "envelope", "flags": 3}, "an encrypted envelope's flags")
    opened = info(secured, "--password-file", password)
    check(opened["format"] == "envelope" and opened["flags"] == 3, "opened envelope's flags")
    check({k: v for k, v in opened.items() if k not in ("format", "flags")}
          == {k: v for k, v in payroll.items() if k != "format"}, "the archive inside")
    wrong = write("wrong.txt", b"Sesame 2\n")
    expect_failure(["--info", secured, "--password-file", wrong], "Password is incorrect")
    compressed = os.path.join(folder, "payroll-compressed.rws")
    result = run("--secure", example("tax-form.rwa"), "-o", compressed, "--compress")
    check(result.returncode == 0, f"--secure --compress works ({result.stderr!r})")
    inside = info(compressed)
    check(inside["flags"] == 1 and inside["pageCount"] == 2, "a compressed envelope needs no password")

    check(info(write("old.rwa", b"TPF0\x16TrwReportArchiveHeader" + bytes(20))) == {"format": "legacy"},
          "legacy archive")
    check(info(write("empty.txt", b"")) == {"format": "text"}, "an empty file is text")

    # --- broken input ---------------------------------------------------------------------------
    with open(example("payroll-register.rwa"), "rb") as f:
        good = f.read()
    expect_failure(["--info", os.path.join(folder, "missing.rwa")], "Cannot open file")
    expect_failure(["--info", folder], "Cannot open file")
    bad_trailer = write("bad-trailer.rwa", good[:-4] + b"\xff\xff\xff\x7f")
    result = run("--info", bad_trailer)
    check(result.returncode != 0 and result.stdout == b"" and result.stderr.strip() != b"",
          f"a trailer beyond the end is an error ({result.stderr!r})")
    truncated = write("truncated.rwa", good[: len(good) // 2])
    result = run("--info", truncated)
    check(result.returncode != 0 and result.stdout == b"" and result.stderr.strip() != b"",
          f"a truncated archive is an error ({result.stderr!r})")
    expect_failure(["--info", example("tax-form.rwa"), "--layers", "1,32"], "Invalid layer list")

    # --- merge ----------------------------------------------------------------------------------
    merged = os.path.join(folder, "merged.rwa")
    result = run("--merge", "-o", merged,
                 "--input", example("payroll-register.rwa"), "--copies", "2", "--tray", "Bin X",
                 "--layers", "2",
                 "--input", example("tax-form.rwa"), "--outbin", "4")
    check(result.returncode == 0, f"merge succeeds ({result.stderr!r})")
    m = info(merged)
    check(m["pageCount"] == 16, "7 pages twice and 2 pages")
    check(m["reportType"] == "rtReport" and m["version"] == 2, "merged header")
    check(all(p["trayName"] == "Bin X" for p in m["pages"][:14]), "the input's tray wins")
    check([p["outBin"] for p in m["pages"][:7]] == [1, 1, 1, 2, 2, 0, 0],
          "the archive's own bins stay when the input gives none")
    check(all(p["outBin"] == 4 and p["trayName"] == "" for p in m["pages"][14:]),
          "the second input's bin")
    check("Employee copy" in m["pages"][0]["texts"], "the input's layers replace the archive's")
    check([k["pageNum"] for k in m["marks"]] == [1, 5, 6, 8, 12, 13], "marks follow their pages")
    check(m["pages"][14]["texts"] == tax["pages"][0]["texts"], "the tax form's first page")
    check(sorted(os.listdir(folder)).count("merged.rwa") == 1
          and not any(n.startswith(".merged") for n in os.listdir(folder)), "no temporary left")

    expect_failure(["--merge", "-o", os.path.join(folder, "out.rwa"),
                    "--input", example("tax-form.rwa"), "--input", truncated], "RWA stream error", folder)
    expect_failure(["--merge", "-o", os.path.join(folder, "out.rwa"),
                    "--input", example("statement.xml")], "is not an RWA archive", folder)
    expect_failure(["--merge", "-o", os.path.join(folder, "out.rwa"),
                    "--input", example("tax-form.rwa"), "--copies", "0"], "nothing to merge", folder)
    expect_failure(["--merge", "-o", os.path.join(folder, "out.rwa"), "--copies", "2",
                    "--input", example("tax-form.rwa")], "belongs after an --input", folder)
    expect_failure(["--merge", "--input", example("tax-form.rwa")], "needs -o", folder)
    expect_failure(["--merge", "-o", os.path.join(folder, "no-such-folder", "out.rwa"),
                    "--input", example("tax-form.rwa")], "Cannot create file", folder)

print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
