#!/usr/bin/python3
"""The automation server driven over a private session bus by clients we did not write the
protocol of (python3-dbus, gdbus): automation_bus_test.py PROGRAM EXAMPLES_FOLDER [CLIENT_EXAMPLE]"""

import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

PROGRAM, EXAMPLES = sys.argv[1], sys.argv[2]
CLIENT_EXAMPLE = sys.argv[3] if len(sys.argv) > 3 else None
CUPS_FIXTURES = sys.argv[4] if len(sys.argv) > 4 else None
BUS_NAME = "qvDAVivezev.DAVivezevApp"
APP_PATH = "/qvDAVivezev/DAVivezevApp"
APP = "qvDAVivezev.IdaVivezevApp"
GROUP = "qvDAVivezev.IrwReportResultGroup"
MERGE_MESSAGE = "Group merge operation supports only RWA and ASCII formats"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)


def error_of(call):
    try:
        call()
    except dbus.DBusException as e:
        return e.get_dbus_name(), e.get_dbus_message()
    return None, None


root = tempfile.mkdtemp(prefix="dav-bus-")
env = dict(os.environ)
for key in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
    env.pop(key, None)
for name in ("share", "config", "run", "tmp", "home"):
    os.makedirs(os.path.join(root, name), mode=0o700)
env.update(XDG_DATA_HOME=f"{root}/share", XDG_CONFIG_HOME=f"{root}/config",
           XDG_RUNTIME_DIR=f"{root}/run", TMPDIR=f"{root}/tmp", HOME=f"{root}/home",
           QT_QPA_PLATFORM="offscreen")
temp_folder = f"{root}/tmp/Quorvane/qvDAVivezev"

# --- registration ---------------------------------------------------------------------------
reg = subprocess.run([PROGRAM, "-RegServer"], env=env, capture_output=True, timeout=60)
check(reg.returncode == 0, f"-RegServer succeeds ({reg.stderr!r})")
service = f"{root}/share/dbus-1/services/{BUS_NAME}.service"
check(os.path.exists(service), "-RegServer writes the service file")
check(os.path.exists(f"{root}/share/applications/CvDaVivezev.desktop"), "and the desktop entry")
check(os.path.exists(f"{root}/share/mime/packages/CvDaVivezev.xml"), "and the MIME type")



class Cupsd:
    """A private cupsd on a Unix socket with the capture backend (needs root)."""

    def __init__(self, fixtures):
        self.root = tempfile.mkdtemp(prefix="dav-cups-")
        os.chmod(self.root, 0o755)
        for d in ("conf", "cache", "state", "spool/tmp", "log", "bin/backend", "bin/filter",
                  "capture"):
            os.makedirs(f"{self.root}/{d}", exist_ok=True)
        os.symlink("/usr/lib/cups/daemon", f"{self.root}/bin/daemon")
        os.symlink("/usr/lib/cups/notifier", f"{self.root}/bin/notifier")
        backend = f"{self.root}/bin/backend/capture"
        with open(f"{fixtures}/capture-backend", "rb") as src, open(backend, "wb") as dst:
            dst.write(src.read())
        os.chmod(backend, 0o700)
        self.fixtures = fixtures
        self.capture = f"{self.root}/capture"
        self.socket = f"{self.root}/cups.sock"
        r = self.root
        with open(f"{r}/conf/cups-files.conf", "w") as f:
            f.write(f"ServerRoot {r}/conf\nCacheDir {r}/cache\nStateDir {r}/state\n"
                    f"RequestRoot {r}/spool\nServerBin {r}/bin\nTempDir {r}/spool/tmp\n"
                    f"AccessLog {r}/log/access_log\nErrorLog {r}/log/error_log\n"
                    f"PageLog {r}/log/page_log\nSystemGroup root\nFileDevice No\n")
        with open(f"{r}/conf/cupsd.conf", "w") as f:
            f.write(f"Listen {self.socket}\nLogLevel info\nBrowsing No\nWebInterface No\n"
                    "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                    "</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n"
                    "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                    "  </Limit>\n</Policy>\n")
        self.env = dict(os.environ, CUPS_SERVER=self.socket)
        self.process = subprocess.Popen(
            ["/usr/sbin/cupsd", "-f", "-c", f"{r}/conf/cupsd.conf", "-s",
             f"{r}/conf/cups-files.conf"], stdin=subprocess.DEVNULL,
            stdout=open(f"{r}/log/cupsd.out", "w"), stderr=subprocess.STDOUT)
        deadline = time.time() + 20
        while subprocess.run(["lpstat", "-r"], env=self.env, capture_output=True,
                             text=True).stdout.find("is running") < 0:
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("cupsd did not start")
            time.sleep(0.05)

    def add_queue(self, name, ppd):
        subprocess.run(["/usr/sbin/lpadmin", "-p", name, "-E", "-v", f"capture:{self.capture}",
                        "-P", f"{self.fixtures}/{ppd}"], env=self.env, capture_output=True,
                       check=True)
        subprocess.run(["/usr/sbin/lpadmin", "-d", name], env=self.env, capture_output=True,
                       check=True)

    def jobs(self, count, timeout=60):
        """The captured documents once there are count of them, oldest first."""
        deadline = time.time() + timeout
        while True:
            names = sorted((n for n in os.listdir(self.capture) if n.endswith(".prn")),
                           key=lambda n: int(n[4:-4]))
            if len(names) >= count or time.time() > deadline:
                return [open(f"{self.capture}/{n}", "rb").read() for n in names]
            time.sleep(0.05)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=15)
        subprocess.run(["rm", "-rf", self.root])


def pwg_pages(data):
    """The number of pages of a PWG raster stream (-1 when it is not one), walking each page's
    header and its compressed lines."""
    if data[:4] != b"RaS2":
        return -1
    pos, pages = 4, 0
    while pos < len(data):
        header = data[pos:pos + 1796]
        if len(header) < 1796:
            return -1
        height, bpp, bpl = (struct.unpack(">I", header[o:o + 4])[0] for o in (376, 388, 392))
        pixel = max(bpp // 8, 1)
        pos += 1796
        y = 0
        while y < height:
            repeat = data[pos] + 1
            pos += 1
            x = 0
            while x < bpl:
                c = data[pos]
                pos += 1
                if c == 128:
                    x = bpl
                elif c < 128:
                    x += (c + 1) * pixel
                    pos += pixel
                else:
                    x += (257 - c) * pixel
                    pos += (257 - c) * pixel
            y += repeat
        pages += 1
    return pages


cups = None
if CUPS_FIXTURES and os.path.exists(f"{CUPS_FIXTURES}/capture-backend") \
        and os.geteuid() == 0 and os.access("/usr/sbin/cupsd", os.X_OK):
    cups = Cupsd(CUPS_FIXTURES)
    cups.add_queue("test-pcl", "test-laser-pcl.ppd")
    env["CUPS_SERVER"] = cups.socket
else:
    print("SKIPPED: printing checks (a private cupsd needs root, cups-daemon and the capture "
          "backend of tests/fixtures/cups)")

daemon = subprocess.run(
    ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
    env=env, capture_output=True, text=True, timeout=30)
address, daemon_pid = daemon.stdout.split()[:2]
env["DBUS_SESSION_BUS_ADDRESS"] = address
os.environ["DBUS_SESSION_BUS_ADDRESS"] = address


def connect():
    return dbus.bus.BusConnection(address)


def server_pid(bus, unique):
    driver = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                            "org.freedesktop.DBus")
    return int(driver.GetConnectionUnixProcessID(unique))


def gone(pid, seconds=10.0):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.05)
    return False


class Client:
    def __init__(self, mainloop=None):
        # One connection per client: a second one would find the name still held by the server
        # the first is being bound to.
        self.bus = dbus.bus.BusConnection(address, mainloop=mainloop) if mainloop else connect()
        self.obj = self.bus.get_object(BUS_NAME, APP_PATH)
        self.app = dbus.Interface(self.obj, APP)
        self.props = dbus.Interface(self.obj, "org.freedesktop.DBus.Properties")
        self.unique = self.obj.bus_name
        self.pid = server_pid(self.bus, self.unique)

    def group(self):
        path = self.props.Get(APP, "ReportResultGroup")
        return path, dbus.Interface(self.bus.get_object(self.unique, path), GROUP)

    def close(self):
        self.bus.close()


def fd_of_bytes(data):
    r, w = os.pipe()
    os.write(w, data)
    os.close(w)
    return r


def fd_of_file(path, flags=os.O_RDONLY):
    return os.open(path, flags)


def add(group, fd, fmt, job=None, name="result"):
    try:
        group.Add(dbus.types.UnixFd(fd), {"Name": name, "FormatType": dbus.Int32(fmt)},
                  job if job is not None else {"Copies": dbus.Int32(1)})
    finally:
        os.close(fd)


def merged_bytes(client):
    fds = client.app.MergeGroup()
    if len(fds) == 0:
        return None, None
    fd = fds[0].take()
    position = os.lseek(fd, 0, os.SEEK_CUR)
    os.lseek(fd, 0, os.SEEK_SET)
    data = b""
    while chunk := os.read(fd, 1 << 20):
        data += chunk
    os.close(fd)
    return data, position


def page_count(data):
    path = f"{root}/merged.rwa"
    with open(path, "wb") as f:
        f.write(data)
    info = subprocess.run([PROGRAM, "--info", path], capture_output=True, text=True, timeout=60)
    match = re.search(r'"pageCount":\s*(\d+)', info.stdout)
    return int(match.group(1)) if match else -1


payroll = os.path.join(EXAMPLES, "payroll-register.rwa")
tax = os.path.join(EXAMPLES, "tax-form.rwa")
payroll_pages, tax_pages = page_count(open(payroll, "rb").read()), page_count(open(tax, "rb").read())

# --- one client: version, introspection, the group ---------------------------------------------
start = time.time()
c = Client()
version = c.app.QueryInfo("VERSION")
print(f"activation to first answer: {1000 * (time.time() - start):.0f} ms")
check(re.fullmatch(r"Version=\d+\.\d+\.\d+\.\d+", str(version)) is not None, f"version {version!r}")
check(c.app.QueryInfo("Name") == "", "QueryInfo Name answers the empty text")

xml = c.obj.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
members = re.findall(r'<(?:method|property) name="(\w+)"', xml.split(f'"{GROUP}"')[0])
check(members[:8] == ["Preview", "PreviewGroup", "ReportResultGroup", "PrintGroup", "Print",
                      "MergeGroup", "FormBounds", "QueryInfo"], f"app members in order: {members}")
check('name="Add"' in c.bus.get_object(c.unique, "/qvDAVivezev/RWReportResultGroup").Introspect(
    dbus_interface="org.freedesktop.DBus.Introspectable"), "the group is introspectable")

path, group = c.group()
check(c.group()[0] == path, "ReportResultGroup answers the same group every time")
check(group.Count() == 0, "a new group is empty")

add(group, fd_of_file(payroll), 1)
add(group, fd_of_file(tax), 1)
check(group.Count() == 2, "Count after two Adds")
data, position = merged_bytes(c)
check(data is not None and position == len(data), "the merged stream is positioned at its end")
check(data is not None and page_count(data) == payroll_pages + tax_pages,
      f"RWA merge has {payroll_pages} + {tax_pages} pages")

group.Clear()
add(group, fd_of_file(payroll), 1)
add(group, fd_of_file(tax), 1, {"Copies": dbus.Int32(0)})
data, _ = merged_bytes(c)
check(data is not None and page_count(data) == payroll_pages, "Copies 0 adds nothing")

group.Clear()
add(group, fd_of_file(payroll), 1, {"Copies": dbus.Int32(0)})
check(merged_bytes(c) == (None, None), "a merge without pages answers no stream")
c.app.PrintGroup({"Copies": dbus.Int32(1)})  # nothing to print: succeeds without printing

group.Clear()
check(error_of(lambda: c.app.MergeGroup()) == (BUS_NAME, MERGE_MESSAGE),
      "MergeGroup after Clear fails with the format message")

# ASCII through a pipe (copied into a holder first) and through a file.
add(group, fd_of_bytes(b"AB"), 2)
with open(f"{root}/cd.txt", "wb") as f:
    f.write(b"CD")
add(group, fd_of_file(f"{root}/cd.txt"), 2)
data, position = merged_bytes(c)
check((data, position) == (b"ABCD", 4), f"ASCII merge AB + CD gives ABCD at 4: {data!r} {position}")

# Bad input: the call fails with the error's text, the server goes on serving.
name, message = error_of(lambda: add(group, fd_of_bytes(b"x"), 2, {"Layers": "a"}))
check((name, message) == ("qvDAVivezev.RWReportResultGroup", "'a' is not a valid integer value"),
      f"invalid Layers fails: {name} {message}")
check(group.Count() == 3, "the entry with the bad print job stays in the group")
name, message = error_of(lambda: c.app.Print(dbus.types.UnixFd(fd_of_file(payroll)),
                                             {"Layers": "1,a"}))
check((name, message) == (BUS_NAME, "'a' is not a valid integer value"), f"Print: {message}")
name, message = error_of(lambda: add(group, fd_of_file(f"{root}/cd.txt", os.O_WRONLY), 2))
check((name, message) == ("qvDAVivezev.RWReportResultGroup", "Stream read error"),
      f"a write-only descriptor is refused: {message}")
group.Clear()
damaged = open(payroll, "rb").read()[:-300]
add(group, fd_of_bytes(damaged), 1)
name, message = error_of(lambda: c.app.MergeGroup())
check(name == BUS_NAME and message, f"a damaged archive fails the merge: {message}")
check(group.Count() == 1, "and the server stays usable")
name, _ = error_of(lambda: c.app.Preview([], dbus.UInt32(0), signature="ahu"))
check(name is None, "Preview of no stream with no window shown succeeds")

# Another connection is refused by this server.
intruder = connect()
name, _ = error_of(lambda: dbus.Interface(
    intruder.get_object(c.unique, APP_PATH, introspect=False), APP).QueryInfo("Version"))
check(name == "org.freedesktop.DBus.Error.AccessDenied", f"another connection is refused: {name}")

# --- preview (offscreen): modal calls return when the window is closed --------------------------
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
loop = GLib.MainLoop()
viewer = Client(dbus.mainloop.glib.DBusGMainLoop())


def pending(call, *args):
    """Starts a call that returns later; answers a dict that receives its outcome."""
    outcome = {}
    call(*args, reply_handler=lambda *r: outcome.setdefault("reply", r),
         error_handler=lambda e: outcome.setdefault("error", e), timeout=600)
    return outcome


def spin(seconds):
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()


xml_path = os.path.join(EXAMPLES, "statement.xml")
text_path = os.path.join(EXAMPLES, "plain-text.txt")
for path, what in ((payroll, "an archive"), (text_path, "a text"), (xml_path, "an XML result")):
    for parent in (0, 0x7FFFFF01):
        fd = fd_of_file(path)
        outcome = pending(viewer.app.Preview, [dbus.types.UnixFd(fd)], dbus.UInt32(parent))
        os.close(fd)
        spin(1.0)
        check(outcome == {}, f"Preview of {what} (parent {parent:#x}) waits while the window is open:"
                             f" {outcome}")
        if parent == 0:
            bounds = viewer.props.Get(APP, "FormBounds")
            check(len(bounds) == 4 and bounds[2] > 0 and bounds[3] > 0,
                  f"FormBounds of the visible window: {bounds}")
            viewer.props.Set(APP, "FormBounds",
                             dbus.Struct((10, 20, 640, 480), signature="iiii"))
            bounds = viewer.props.Get(APP, "FormBounds")
            check(tuple(bounds) == (10, 20, 640, 480), f"FormBounds put then get: {bounds}")
        viewer.app.Preview(dbus.Array([], signature="h"), dbus.UInt32(0))
        spin(0.5)
        check("reply" in outcome, f"closing the preview returns the call ({what}): {outcome}")

# A damaged archive fails the call with the archive reader's error; the server goes on.
fd = fd_of_bytes(open(payroll, "rb").read()[:-300])
name, message = error_of(lambda: viewer.app.Preview([dbus.types.UnixFd(fd)], dbus.UInt32(0)))
os.close(fd)
check(name == BUS_NAME and message, f"Preview of a damaged archive fails: {name} {message}")
check(viewer.app.QueryInfo("Version").startswith("Version="), "and the server stays usable")

_, viewer_group = Client.group(viewer)
add(viewer_group, fd_of_file(payroll), 1)
add(viewer_group, fd_of_file(text_path), 2)
outcome = pending(viewer.app.PreviewGroup, dbus.UInt32(0))
spin(1.0)
check(outcome == {}, f"PreviewGroup waits while the window is open: {outcome}")
add(viewer_group, fd_of_bytes(b"added while shown"), 2)
viewer.app.Preview(dbus.Array([], signature="h"), dbus.UInt32(0))
spin(0.5)
check("reply" in outcome, f"closing the group preview returns the call: {outcome}")
hidden = viewer.props.Get(APP, "FormBounds")
check(len(hidden) == 4, f"FormBounds of the hidden window's frame: {hidden}")
viewer.props.Set(APP, "FormBounds", dbus.Struct((5, 6, 500, 300), signature="iiii"))
hidden = viewer.props.Get(APP, "FormBounds")
check(tuple(hidden) == (5, 6, 500, 300), f"FormBounds put while hidden, then get: {hidden}")

# A client that dies while its modal preview is open ends its server.
fd = fd_of_file(payroll)
outcome = pending(viewer.app.Preview, [dbus.types.UnixFd(fd)], dbus.UInt32(0))
os.close(fd)
spin(0.5)
viewer.bus.close()
check(gone(viewer.pid), "a client gone during a modal preview ends its server")

# --- descriptors that are no regular files ------------------------------------------------------
# The zero device never ends: the server copies it off its window's thread, answers the client's
# other calls meanwhile, and drops the copy (and its file) when the client goes.
z = Client(dbus.mainloop.glib.DBusGMainLoop())
_, zero_group = Client.group(z)
before = set(os.listdir(temp_folder))
zero = os.open("/dev/zero", os.O_RDONLY)
added = pending(zero_group.Add, dbus.types.UnixFd(zero), {"FormatType": dbus.Int32(2)},
                {"Copies": dbus.Int32(1)})
os.close(zero)
spin(0.05)  # the copy runs at disk speed meanwhile: keep its file small
start = time.time()
check(z.app.QueryInfo("Version").startswith("Version="), "QueryInfo while the zero device is copied")
check(time.time() - start < 5, f"answered in {time.time() - start:.1f} s")
check(added == {}, f"the Add of the zero device waits for its stream: {added}")
z.bus.close()
check(gone(z.pid), "a client gone during a copy ends its server")
check(set(os.listdir(temp_folder)) == before, "and the copy's file is gone")

# A pipe whose writer stays open and silent: the call waits, the calls behind it wait in order,
# QueryInfo is answered; once the writer closes, both are answered.
p = Client(dbus.mainloop.glib.DBusGMainLoop())
_, pipe_group = Client.group(p)
r, w = os.pipe()
os.write(w, b"AB")
added = pending(pipe_group.Add, dbus.types.UnixFd(r), {"FormatType": dbus.Int32(2)},
                {"Copies": dbus.Int32(1)})
os.close(r)
counted = pending(pipe_group.Count)
check(p.app.QueryInfo("Version").startswith("Version="), "QueryInfo while a pipe stays open")
spin(0.3)
check(added == {} and counted == {}, f"Add waits for its pipe, Count behind it: {added} {counted}")
os.close(w)
spin(0.5)
check("reply" in added and counted.get("reply") == (1,),
      f"both are answered once the pipe ends: {added} {counted}")

# A regular file cut short after it was handed over: the merge fails with an error, the server
# goes on.
with open(f"{root}/shrinking.rwa", "wb") as f:
    f.write(open(payroll, "rb").read())
pipe_group.Clear()
add(pipe_group, fd_of_file(f"{root}/shrinking.rwa"), 1)
os.truncate(f"{root}/shrinking.rwa", 1000)
name, message = error_of(lambda: p.app.MergeGroup())
check(name == BUS_NAME and message, f"a file cut short fails the merge: {name} {message}")
check(pipe_group.Count() == 1, "and the server stays usable")
p.bus.close()
check(gone(p.pid), "the pipe client's server ends with it")

# --- printing into a real print server -------------------------------------------------------
if cups:
    # The job-copy folder: copies are kept only while it exists.
    jobs_folder = f"{root}/home/rwPrintJobs"
    os.makedirs(jobs_folder)
    before = len(cups.jobs(0, 0))
    c.app.Print(dbus.types.UnixFd(fd_of_file(payroll)),
                {"PrintJobName": "Payroll", "Copies": dbus.Int32(1), "Layers": "1,40",
                 "DuplexingMode": dbus.Int32(2)})
    printed = cups.jobs(before + 1)
    check(len(printed) == before + 1, "Print hands one job to the print server")
    if len(printed) == before + 1:
        check(pwg_pages(printed[-1]) == payroll_pages,
              f"the job has {payroll_pages} pages: {pwg_pages(printed[-1])}")
    copies = os.listdir(jobs_folder)
    check(len(copies) == 1 and open(f"{jobs_folder}/{copies[0]}", "rb").read()
          == open(payroll, "rb").read(), f"a copy of the printed result is kept: {copies}")

    group.Clear()
    add(group, fd_of_file(payroll), 1)
    add(group, fd_of_file(tax), 1)
    # Simplex: one sheet side per page (a duplex job would add blank backs between sections).
    c.app.PrintGroup({"PrintJobName": "Group", "Copies": dbus.Int32(1),
                      "DuplexingMode": dbus.Int32(2)})
    printed = cups.jobs(before + 2)
    check(len(printed) == before + 2
          and pwg_pages(printed[-1]) == payroll_pages + tax_pages,
          f"PrintGroup prints the merged archive as one job: {pwg_pages(printed[-1])}")
    check(len(os.listdir(jobs_folder)) == 2, "and keeps a copy of it")

    group.Clear()
    add(group, fd_of_file(payroll), 1, {"Copies": dbus.Int32(0)})
    c.app.PrintGroup({"Copies": dbus.Int32(1)})
    time.sleep(0.5)
    check(len(cups.jobs(0, 0)) == before + 2, "PrintGroup with nothing to print prints nothing")

    group.Clear()
    add(group, fd_of_bytes(b"AB"), 2)
    name, message = error_of(lambda: c.app.PrintGroup({"Copies": dbus.Int32(1)}))
    check(name == BUS_NAME and message, f"PrintGroup of a text group fails: {message}")
    group.Clear()

# --- a second client gets a process of its own --------------------------------------------------
c2 = Client()
check(c2.unique != c.unique and c2.pid != c.pid, "two clients, two processes")
c2.app.QueryInfo("Version")

# Releasing: the group outlives the application object while the client holds it.
_, group2 = c2.group()
c2.obj.Release(dbus_interface="qvDAVivezev.IUnknown")
check(group2.Count() == 0, "the group lives on after the application object is released")
name, _ = error_of(lambda: c2.app.QueryInfo("Version"))
check(name == "org.freedesktop.DBus.Error.UnknownObject", f"the released object is gone: {name}")
group2.Release(dbus_interface="qvDAVivezev.IUnknown")
check(gone(c2.pid), "releasing both objects ends the server")

# --- a killed client ends its server, leaving no temporary files ------------------------------
child = subprocess.Popen([sys.executable, "-c", f"""
import dbus, os, sys, time
bus = dbus.bus.BusConnection({address!r})
obj = bus.get_object({BUS_NAME!r}, {APP_PATH!r})
app = dbus.Interface(obj, {APP!r})
path = dbus.Interface(obj, "org.freedesktop.DBus.Properties").Get({APP!r}, "ReportResultGroup")
group = dbus.Interface(bus.get_object(obj.bus_name, path), {GROUP!r})
r, w = os.pipe(); os.write(w, b"AB"); os.close(w)
group.Add(dbus.types.UnixFd(r), {{"FormatType": 2}}, {{"Copies": 1}})
print(obj.bus_name, flush=True)
time.sleep(600)
"""], env=env, stdout=subprocess.PIPE, text=True)
unique = child.stdout.readline().strip()
pid = server_pid(c.bus, unique)
check(len(os.listdir(temp_folder)) > 0, "a piped result is kept in a temporary file")
child.kill()
child.wait()
check(gone(pid), "a killed client ends its server")

# --- a client that vanishes in the middle of a call ----------------------------------------
# The server reads a pipe whose writer is the client: the client dies before writing all of it.
child = subprocess.Popen([sys.executable, "-c", f"""
import dbus, os, time
bus = dbus.bus.BusConnection({address!r})
obj = bus.get_object({BUS_NAME!r}, {APP_PATH!r})
path = dbus.Interface(obj, "org.freedesktop.DBus.Properties").Get({APP!r}, "ReportResultGroup")
group = dbus.Interface(bus.get_object(obj.bus_name, path), {GROUP!r})
r, w = os.pipe(); os.write(w, b"partial")
group.Add(dbus.types.UnixFd(r), {{"FormatType": 2}}, {{"Copies": 1}}, ignore_reply=True)
print(obj.bus_name, flush=True)
time.sleep(600)
"""], env=env, stdout=subprocess.PIPE, text=True)
unique = child.stdout.readline().strip()
pid = server_pid(c.bus, unique)
time.sleep(0.3)
child.kill()
child.wait()
check(gone(pid), "a client that dies in the middle of a call ends its server")

# --- a server asked to end deletes its temporary files -----------------------------------------
c3 = Client()
_, group3 = c3.group()
before = set(os.listdir(temp_folder))
add(group3, fd_of_bytes(b"kept in a temporary file"), 2)
check(len(set(os.listdir(temp_folder)) - before) == 1, "the piped result is in a temporary file")
os.kill(c3.pid, signal.SIGTERM)
check(gone(c3.pid), "SIGTERM ends the server")
check(set(os.listdir(temp_folder)) == before, "and its temporary file is gone")
c3.close()

# --- gdbus passes a descriptor (the bus starts a server for this one call) ---------------------
with open(f"{root}/ab.txt", "wb") as f:
    f.write(b"AB")


def gdbus(path, method, *args):
    # The descriptor 5 in gdbus's own process is the file.
    command = " ".join(["exec gdbus call --session -d", BUS_NAME, "-o", path, "-m", method]
                       + [f'"{a}"' for a in args]) + f' 5<"{root}/ab.txt"'
    return subprocess.run(["bash", "-c", command], env=env, capture_output=True, text=True,
                          timeout=60)


out = gdbus("/qvDAVivezev/RWReportResultGroup", f"{GROUP}.Add", "5",
            "{'Name': <'gdbus'>, 'FormatType': <2>}", "{'Copies': <1>}")
check(out.returncode == 0 and out.stdout.strip() == "()", f"gdbus Add: {out.stdout} {out.stderr}")
out = gdbus(APP_PATH, f"{APP}.Print", "5", "{'Layers': <'a'>}")
check(out.returncode != 0 and "'a' is not a valid integer value" in out.stderr,
      f"gdbus sees the error's text: {out.stderr}")

# --- the C++ client library's example against the same server ----------------------------------
if CLIENT_EXAMPLE:
    out = subprocess.run([CLIENT_EXAMPLE, "--version"], env=env, capture_output=True, text=True,
                         timeout=60)
    check(out.returncode == 0 and re.search(r"Version=\d+\.\d+\.\d+\.\d+", out.stdout),
          f"the client example asks the version: {out.stdout} {out.stderr}")
    out = subprocess.run([CLIENT_EXAMPLE, "--merge", f"{root}/merged-by-example.rwa", payroll, tax],
                         env=env, capture_output=True, text=True, timeout=60)
    check(out.returncode == 0, f"the client example merges: {out.stdout} {out.stderr}")
    if out.returncode == 0:
        check(page_count(open(f"{root}/merged-by-example.rwa", "rb").read())
              == payroll_pages + tax_pages, "the example's merge has every page")
    if cups:
        before = len(cups.jobs(0, 0))
        out = subprocess.run([CLIENT_EXAMPLE, "--print", payroll, "--printer", "test-pcl"],
                             env=env, capture_output=True, text=True, timeout=120)
        check(out.returncode == 0 and len(cups.jobs(before + 1)) == before + 1,
              f"the client example prints: {out.stdout} {out.stderr}")

# --- the end: the first client disconnects ------------------------------------------------------
c.close()
intruder.close()
check(gone(c.pid), "a client that disconnects ends its server")
time.sleep(0.2)
left = os.listdir(temp_folder) if os.path.isdir(temp_folder) else []
check(left == [], f"no temporary files are left: {left}")

# A server whose bus goes away ends too.
c4 = Client()
c4.app.QueryInfo("Version")
os.kill(int(daemon_pid), signal.SIGTERM)
check(gone(c4.pid, 15), "a server ends when the session bus goes away")

unreg = subprocess.run([PROGRAM, "-UnregServer"], env=env, capture_output=True, timeout=60)
check(unreg.returncode == 0 and not os.path.exists(service), "-UnregServer removes the service")

if cups:
    cups.stop()
subprocess.run(["rm", "-rf", root])
if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all checks passed")
