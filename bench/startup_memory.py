#!/usr/bin/env python3
"""Start-up time and memory, headless and in a window, beside their floors.

  python3 bench/startup_memory.py [RUNS]             (bench/run starts the X display and bus)
  python3 bench/startup_memory.py --headless [RUNS]  (the headless starts only)

Headless: exec to the first answered bound call (this script makes it, after the launch address's
GET that gives the session cookie), beside the least HTTP server doing the same, linking only libstdc++, libm, libgcc_s, libc and libcrypto (what the
program loads later, on first use, is not the start's). Window (needs DISPLAY): exec to the first answered bound call (the page's
own, noted by a preloaded probe), exec to the first screen painted (the window holds more than
a bare background), and the process tree's proportional memory (PSS) when idle, 12 s after the
start; beside them a bare WebKitGTK window loading the same embedded page from the same bridge
(served by a headless run started beforehand). Window runs use a profile that has been started
once (key and store exist). Each figure is the min/median/max of RUNS runs (headless: at least 21).
"""
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.path.join(REPO, "build", "app", "kestrowan")
BENCH = os.path.join(REPO, "build", "bench")
PROBE = os.path.join(BENCH, "libbench_first_reply_probe.so")
TITLE = "kestrowan — 교사용"
BARE_TITLE = "kestrowan bare window"
IDLE_AFTER = 12.0


def profile_env(root):
    env = {"PATH": os.environ["PATH"], "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1"}
    for key in ("APPDATA", "LOCALAPPDATA", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        path = os.path.join(root, key.lower())
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[key] = path
    for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY"):
        if key in os.environ:
            env[key] = os.environ[key]
    return env


def prepared(env):
    """The profile after one start: key and store exist, as at a teacher's every later start."""
    headless_run(env)
    return env


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def http(port, request, timeout=5.0):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(request.encode())
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        m = re.search(rb"Content-Length: (\d+)", head)
        while m and len(body) < int(m.group(1)):
            chunk = s.recv(65536)
            if not chunk:
                break
            body += chunk
        return head.decode(errors="replace"), body.decode(errors="replace")


def read_line(proc, pattern, deadline):
    os.set_blocking(proc.stdout.fileno(), False)
    buffer = b""
    while time.monotonic() < deadline:
        try:
            chunk = proc.stdout.read()
        except BlockingIOError:
            chunk = None
        if chunk:
            buffer += chunk
            m = re.search(pattern, buffer)
            if m:
                return m.group(1).decode()
        elif proc.poll() is not None:
            break
        else:
            time.sleep(0.0005)
    raise RuntimeError("no line matching %r: %r" % (pattern, buffer[-400:]))


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def first_call(launch_url):
    port = int(re.search(r":(\d+)/", launch_url).group(1))
    host = "127.0.0.1:%d" % port
    cookie = ""
    if "?launch=" in launch_url:
        head, _ = http(port, "GET %s HTTP/1.1\r\nHost: %s\r\n\r\n" % (launch_url[launch_url.index("/?"):], host))
        cookie = re.search(r"Set-Cookie: ([^;]+)", head).group(1)
    _, body = http(port, "POST /bridge/call/GetAppMode HTTP/1.1\r\nHost: %s\r\nCookie: %s\r\nContent-Length: 2\r\n\r\n[]" % (host, cookie))
    if '"result"' not in body:
        raise RuntimeError("bound call not answered: " + body)


LAUNCH_LINE = rb"(http://127\.0\.0\.1:\d+/\?launch=[0-9a-f]+)\n"


def time_to_first_call(command, env, address_line):
    """exec to the first answered bound call, in ms."""
    start = time.monotonic()
    proc = subprocess.Popen(command, env=env, cwd=env.get("HOME"), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        first_call(read_line(proc, address_line, start + 20))
        return (time.monotonic() - start) * 1000
    finally:
        stop(proc)


def headless_run(env):
    return time_to_first_call([PROGRAM], dict(env, KESTROWAN_HEADLESS="1", KESTROWAN_UI_PORT=str(free_port())), LAUNCH_LINE)


def needed_libraries(path):
    """The shared libraries the executable names (DT_NEEDED)."""
    out = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def floor_run(launch=True):
    """The least server answering the same exchange (the launch address's cookie, then the call):
    it links libstdc++, libm, libgcc_s, libc and libcrypto. Without `launch`, the call alone."""
    if launch:
        return time_to_first_call([os.path.join(BENCH, "bench_minimal_http_server"), "--launch"], dict(os.environ),
                                  LAUNCH_LINE)
    return time_to_first_call([os.path.join(BENCH, "bench_minimal_http_server")], dict(os.environ),
                              rb"(http://127\.0\.0\.1:\d+/)\n")


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def spread(rows):
    return "%7.1f / %7.1f / %7.1f" % (min(rows), statistics.median(rows), max(rows))


# --- window measurements

def tree(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def pss_mb(pids):
    total = 0
    for p in pids:
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                m = re.search(r"^Pss:\s+(\d+) kB", f.read(), re.M)
                total += int(m.group(1)) if m else 0
        except OSError:
            pass
    return total / 1024


class Screen:
    def __init__(self):
        from Xlib import X, display
        self.X = X
        self.d = display.Display()
        self.root = self.d.screen().root
        self.name = self.d.intern_atom("_NET_WM_NAME")
        self.utf8 = self.d.intern_atom("UTF8_STRING")

    def find(self, title):
        for w in self.root.query_tree().children:
            try:
                p = w.get_full_property(self.name, self.utf8)
                if p and p.value.decode("utf-8", "replace") == title and w.get_attributes().map_state == self.X.IsViewable:
                    return w
            except Exception:
                pass
        return None

    def painted(self, w):
        """More distinct values than a blank background gives, in a sample of the window."""
        try:
            g = w.get_geometry()
            img = w.get_image(0, 0, g.width, g.height, self.X.ZPixmap, 0xFFFFFFFF)
        except Exception:
            return False
        return len(set(img.data[::397])) > 24


def wait_painted(screen, title, deadline):
    while time.monotonic() < deadline:
        w = screen.find(title)
        if w is not None and screen.painted(w):
            return time.monotonic()
        time.sleep(0.005)
    raise RuntimeError("no painted window titled %r" % title)


def probe_time(path, pid):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                for line in f:
                    p, ns = line.split()
                    if int(p) == pid:
                        return int(ns) / 1e9
        except OSError:
            pass
        time.sleep(0.01)
    raise RuntimeError("the page's first bound call was not answered")


def window_run(env, screen, work, idle):
    """Times of the start; with `idle`, the memory IDLE_AFTER after it instead (0 for the times)."""
    probe = os.path.join(work, "probe-window")
    env = dict(env, KESTROWAN_UI_PORT=str(free_port()), LD_PRELOAD=PROBE, KESTROWAN_BENCH_PROBE=probe)
    env.pop("KESTROWAN_HEADLESS", None)
    start = time.monotonic()
    proc = subprocess.Popen([PROGRAM], env=env, cwd=env["HOME"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        painted = wait_painted(screen, TITLE, start + 60)
        answered = probe_time(probe, proc.pid)
        if not idle:
            return (answered - start) * 1000, (painted - start) * 1000, 0.0, 0.0
        time.sleep(max(0.0, start + IDLE_AFTER - time.monotonic()))
        return 0.0, 0.0, pss_mb(tree(proc.pid)), 0.0
    finally:
        stop(proc)
        if os.path.exists(probe):
            os.unlink(probe)


def bare_run(env, screen, work, idle):
    probe = os.path.join(work, "probe-bare")
    backend_env = dict(env, KESTROWAN_HEADLESS="1", KESTROWAN_UI_PORT=str(free_port()), LD_PRELOAD=PROBE,
                       KESTROWAN_BENCH_PROBE=probe)
    backend = subprocess.Popen([PROGRAM], env=backend_env, cwd=env["HOME"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        url = read_line(backend, LAUNCH_LINE, time.monotonic() + 20)
        time.sleep(1.0)  # the backend's own start-up is not the window's
        start = time.monotonic()
        bare = subprocess.Popen([os.path.join(BENCH, "bench_bare_window"), url], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            painted = wait_painted(screen, BARE_TITLE, start + 60)
            answered = probe_time(probe, backend.pid)
            if not idle:
                return (answered - start) * 1000, (painted - start) * 1000, 0.0, 0.0
            time.sleep(max(0.0, start + IDLE_AFTER - time.monotonic()))
            return 0.0, 0.0, pss_mb(tree(bare.pid)), pss_mb(tree(backend.pid))
        finally:
            stop(bare)
    finally:
        stop(backend)
        if os.path.exists(probe):
            os.unlink(probe)


def main():
    args = sys.argv[1:]
    headless_only = "--headless" in args
    args = [a for a in args if a != "--headless"]
    runs = int(args[0]) if args else 3
    work = tempfile.mkdtemp(prefix="kestrowan-bench-")
    try:
        libraries = needed_libraries(PROGRAM)
        headless_runs = max(runs, 21)
        print("start-up and memory, min / median / max of %d runs, headless %d (ratio of the medians); load average %s"
              % (runs, headless_runs, load_average()))
        print("the program needs %d shared libraries directly: %s" % (len(libraries), " ".join(libraries)))
        first, later, floors, bare_calls = [], [], [], []
        # Headless runs take a tenth of a second: enough of them that the medians hold still. Each
        # round starts the floor and the program back to back.
        for i in range(headless_runs):
            env = profile_env(os.path.join(work, "headless%d" % i))
            floors.append(floor_run())
            first.append(headless_run(env))
            later.append(headless_run(env))
            bare_calls.append(floor_run(launch=False))
        fl = statistics.median(floors)
        for label, rows in (("first start", first), ("later start", later)):
            f = statistics.median(rows)
            print("headless  exec to first answered call, %-11s %s ms | floor (minimal HTTP server on libstdc++, libm,"
                  " libgcc_s, libc, libcrypto) %s ms | ratio %.2f | aim <= 1.50 | load %s"
                  % (label, spread(rows), spread(floors), f / fl, load_average()))
        # What the launch exchange itself costs the least server, for reading the ratio above.
        print("headless  the floor without the launch address's GET (the call alone)     %s ms | later start / it %.2f"
              % (spread(bare_calls), statistics.median(later) / statistics.median(bare_calls)))
        if headless_only:
            return
        if not os.environ.get("DISPLAY"):
            print("window    no DISPLAY: not measured")
            return
        screen = Screen()
        # Starts timed back to back, window and bare window in turn each round; idle memory in
        # rounds of its own, since each waits IDLE_AFTER.
        win, bare = [], []
        for i in range(runs):
            envs = [prepared(profile_env(os.path.join(work, "%s%d" % (name, i)))) for name in ("window", "bare")]
            win.append(window_run(envs[0], screen, work, False))
            bare.append(bare_run(envs[1], screen, work, False))
        med = lambda rows, k: statistics.median(r[k] for r in rows)
        labels = ["exec to first answered call", "exec to first screen painted"]
        for k, label in enumerate(labels):
            w, b = med(win, k), med(bare, k)
            print("window    %-30s %s ms | bare WebKitGTK window %s ms | ratio %.2f | aim <= 1.10 | load %s"
                  % (label, spread([r[k] for r in win]), spread([r[k] for r in bare]), w / b, load_average()))
        win_idle, bare_idle = [], []
        for i in range(runs):
            envs = [prepared(profile_env(os.path.join(work, "%s-idle%d" % (name, i)))) for name in ("window", "bare")]
            win_idle.append(window_run(envs[0], screen, work, True))
            bare_idle.append(bare_run(envs[1], screen, work, True))
        w = med(win_idle, 2)
        b_window, b_backend = med(bare_idle, 2), med(bare_idle, 3)
        print("window    idle proportional memory (PSS)  %6.1f MB | bare window %6.1f MB + headless bridge %5.1f MB = %6.1f MB"
              " | ratio %.2f (%.2f against the bare window alone) | aim <= 1.10"
              % (w, b_window, b_backend, b_window + b_backend, w / (b_window + b_backend), w / b_window))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
