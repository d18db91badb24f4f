#!/usr/bin/python3
"""The planner's web page in headless Chromium, against the native planner.

The native planner runs headless on a copy of the bundled data with a key
script that photographs every step; the page is served from 127.0.0.1 (a free
port) and Chromium, driven through the DevTools protocol, gets the same keys.
After each step the canvas must hold exactly the pixels of the native
snapshot (the PNG decoded by the browser itself); F7 opens the print dialog
once and the printout the page offers for download must be the native
printer's text; the program ends with nothing in the console; the settings the
first run wrote must be in the page's stored files after a reload; the EGA and
CGA adapters chosen in the address must draw the native intro page at 4:3.

Around the planner: a missing data or code file and failing browser storage
each say what failed (the latter lets the planner run); keys typed while the
page loads are kept; the screen fits 1300x913 at 1.5x or more and nothing is
cut at 800x457 or on a phone (390x844 at 3x, touch), where a trip by taps, the
device keyboard's text and a composed accent reaches the native route; a
criterion changed in the settings panel gives the native route of that
criterion (set by the native zwr-settings) and is kept over a reload; with the
server stopped, a reload still plays that trip (the service worker); under a
headless browser's virtual time budget the page gets past loading.

Exit status 77 (a skip) when Chromium or the web build is missing.
Prints the figures of the run: transfer size, load to intro page, key latency.
"""
import argparse
import base64
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web"))
import serve  # noqa: E402  the page's own server (web/serve.py)

try:
    import websocket  # Debian python3-websocket
except ImportError:
    print("SKIPPED: python3-websocket is missing (scripts/install-deps.sh installs it)")
    sys.exit(SKIP)

STEP_TIMEOUT = 30.0

# The steps of the run: the keys of each, and the snapshot taken after them.
# Keys are characters or names in angle brackets, as in the native key script.
STEPS = [
    ("", "intro"),
    ("x", "entry"),
    ("Amst", "from-typed"),
    ("<Enter>", "from-taken"),
    ("Maast", "to-typed"),
    ("<Enter>", "route"),
    ("<Tab>", "description"),
    ("<F7>", "printed"),
    ("<Esc>", "end-question"),
]
LAST_KEYS = "J"

# DevTools key events of the named keys.
NAMED = {
    "Enter": ("Enter", "Enter", 13),
    "Tab": ("Tab", "Tab", 9),
    "Esc": ("Escape", "Escape", 27),
    "F7": ("F7", "F7", 118),
    "Backspace": ("Backspace", "Backspace", 8),
    "Up": ("ArrowUp", "ArrowUp", 38),
    "Down": ("ArrowDown", "ArrowDown", 40),
    "PgUp": ("PageUp", "PageUp", 33),
    "PgDn": ("PageDown", "PageDown", 34),
}


def split_keys(keys):
    return re.findall(r"<[A-Za-z0-9]+>|.", keys)


class Cdp:
    """A small DevTools protocol client: one websocket to the browser, page
    commands sent with the session of the attached page."""

    def __init__(self, url):
        self.ws = websocket.create_connection(url, timeout=STEP_TIMEOUT, suppress_origin=True)
        self.next_id = 0
        self.session = None
        self.errors = []  # uncaught exceptions and console errors of the page

    def send(self, method, params=None, browser=False):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session and not browser:
            message["sessionId"] = self.session
        self.ws.send(json.dumps(message))
        while True:
            reply = json.loads(self.ws.recv())
            self.note(reply)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def note(self, event):
        if event.get("method") == "Runtime.exceptionThrown":
            details = event["params"]["exceptionDetails"]
            self.errors.append(details.get("exception", {}).get("description") or details.get("text"))
        elif event.get("method") == "Runtime.consoleAPICalled" and event["params"]["type"] == "error":
            self.errors.append(" ".join(str(a.get("value", a.get("description"))) for a in event["params"]["args"]))

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"page error in {expression[:60]!r}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, what, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.01)
        raise AssertionError(f"timed out waiting for {what}; page state: "
                             f"{self.evaluate('JSON.stringify(window.zwr || null)')}")

    def tap(self, x, y):
        point = [{"x": x, "y": y}]
        self.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def tap_element(self, selector):
        x, y = self.evaluate(f"""(() => {{
            const r = document.querySelector({json.dumps(selector)}).getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2]; }})()""")
        self.tap(x, y)

    def view(self, width, height, ratio=1, touch=False):
        self.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": ratio, "mobile": touch})
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5 if touch else 1})

    def key(self, token):
        if token.startswith("<"):
            key, code, vk = NAMED[token[1:-1]]
            down = {"type": "rawKeyDown", "key": key, "code": code, "windowsVirtualKeyCode": vk}
        else:
            vk = ord(token.upper()) if token.isascii() and token.isalnum() else 0
            down = {"type": "keyDown", "key": token, "text": token, "windowsVirtualKeyCode": vk}
            if token.isascii() and token.isalpha():
                down["code"] = "Key" + token.upper()
        self.send("Input.dispatchKeyEvent", down)
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": down["key"],
                                             "windowsVirtualKeyCode": down["windowsVirtualKeyCode"]})


IDLE = "window.zwr && zwr.state === 'waiting' && zwr.consumed === zwr.received"

COMPARE = """(async () => {
  const image = new Image();
  image.src = 'data:image/png;base64,%s';
  await image.decode();
  const screen = document.getElementById('screen');
  if (screen.width !== image.width || screen.height !== image.height)
    return {sizes: [screen.width, screen.height, image.width, image.height]};
  const reference = document.createElement('canvas');
  reference.width = image.width;
  reference.height = image.height;
  const rc = reference.getContext('2d');
  rc.drawImage(image, 0, 0);
  const want = rc.getImageData(0, 0, image.width, image.height).data;
  const got = screen.getContext('2d').getImageData(0, 0, image.width, image.height).data;
  let differ = 0, first = null;
  for (let i = 0; i < want.length; i += 4) {
    if (want[i] !== got[i] || want[i + 1] !== got[i + 1] || want[i + 2] !== got[i + 2]) {
      if (first === null) first = [(i / 4) %% image.width, Math.floor(i / 4 / image.width),
                                   Array.from(got.slice(i, i + 3)), Array.from(want.slice(i, i + 3))];
      differ++;
    }
  }
  return {differ, first};
})()"""


def compare_canvas(cdp, png_path, step):
    with open(png_path, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    result = cdp.evaluate(COMPARE % data)
    if "sizes" in result:
        raise AssertionError(f"{step}: canvas {result['sizes'][:2]} but native screen {result['sizes'][2:]}")
    if result["differ"]:
        x, y, got, want = result["first"]
        raise AssertionError(f"{step}: {result['differ']} pixels differ from the native screen; "
                             f"first at ({x},{y}): page {got}, native {want}")


def native_run(zwr, data_dir, work, keys, adapter=None):
    """Runs the native planner headless on a copy of the data; returns the
    directory with its snapshots, printer file and settings."""
    os.makedirs(work, exist_ok=True)
    for name in os.listdir(data_dir):
        if name.endswith(".ra"):
            shutil.copy(os.path.join(data_dir, name), work)
    with open(os.path.join(work, "keys.txt"), "w", encoding="utf-8") as f:
        f.write(keys)
    env = dict(os.environ, ZWR_DISPLAY="headless", ZWR_KEYS="keys.txt", ZWR_PRINTER="printer.out")
    env.pop("ZWR_ADAPTER", None)
    if adapter:
        env["ZWR_ADAPTER"] = adapter
    run = subprocess.run([zwr], cwd=work, env=env, capture_output=True, timeout=120)
    return run.returncode


def printer_text(path):
    """The native printer's bytes as the page's text: CP437 decoded (Python's
    own codec), the printer's carriage returns and form feed left out."""
    with open(path, "rb") as f:
        raw = f.read()
    return raw.decode("cp437").replace("\r", "").replace("\f", "")


def start_chromium(profile, downloads):
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            break
    else:
        return None, None
    args = [path, "--headless=new", "--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1",
            f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check",
            "--disable-gpu", "--disable-extensions", "--disable-background-networking",
            "--disable-dev-shm-usage", "--window-size=1400,1100", "about:blank"]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    browser = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        line = browser.stderr.readline()
        if not line:
            break
        match = re.search(r"DevTools listening on (ws://\S+)", line)
        if match:
            # Keep reading its messages so that the browser never blocks on them.
            threading.Thread(target=lambda: [None for _ in browser.stderr], daemon=True).start()
            return browser, match.group(1)
    browser.kill()
    raise RuntimeError("Chromium did not start its DevTools endpoint")


def open_page(cdp):
    target = cdp.send("Target.createTarget", {"url": "about:blank"}, browser=True)["targetId"]
    cdp.session = cdp.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                           browser=True)["sessionId"]
    cdp.send("Page.enable")
    cdp.send("Runtime.enable")


def load(cdp, url):
    cdp.send("Page.navigate", {"url": url})
    cdp.wait_for("document.readyState === 'complete' && " + IDLE, f"the planner at {url}", timeout=60)


def send_keys(cdp, keys):
    for token in split_keys(keys):
        cdp.key(token)


class TestHandler(serve.PageHandler):
    """The page's server, with files that can be made missing (404) or slow.
    The page is served cross-origin isolated (it needs nothing from
    elsewhere), where the browser's clock, and so the page's latency figures,
    resolves microseconds instead of a tenth of a millisecond."""
    missing = set()
    slow = set()

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def send_head(self):
        name = os.path.basename(self.translate_path(self.path))
        if name in self.missing:
            self.send_error(404, "File not found")
            return None
        if name in self.slow:
            time.sleep(0.5)
        return super().send_head()


def start_server(directory):
    server = serve.serve(directory, 0, TestHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


# Where the screen and the page's parts are, in CSS pixels of the viewport.
LAYOUT = """(() => {
  const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                        return [r.left, r.top, r.right, r.bottom]; };
  const c = document.getElementById('screen');
  const keys = document.body.classList.contains('touch') ? box('keys') : null;
  return {view: [innerWidth, innerHeight], screen: box('screen'), bar: box('bar'), keys,
          scale: c.getBoundingClientRect().width * devicePixelRatio / c.width,
          shape: c.getBoundingClientRect().height / c.getBoundingClientRect().width,
          scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
          rendering: getComputedStyle(c).imageRendering};
})()"""


def overlap(a, b):
    return a and b and a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def check_layout(cdp, what, min_scale=None):
    """The whole screen in the viewport at 4:3, nothing over it, no scrolling."""
    got = cdp.evaluate(LAYOUT)
    problems = []
    width, height = got["view"]
    for name in ("screen", "bar", "keys"):
        r = got[name]
        if r and (r[0] < -0.5 or r[1] < -0.5 or r[2] > width + 0.5 or r[3] > height + 0.5):
            problems.append(f"{name} {r} is cut by the {width}x{height} viewport")
    if overlap(got["screen"], got["bar"]) or overlap(got["screen"], got["keys"]):
        problems.append(f"the screen {got['screen']} is covered: bar {got['bar']}, keys {got['keys']}")
    if got["scroll"][0] > width or got["scroll"][1] > height:
        problems.append(f"the page scrolls: {got['scroll']}")
    if abs(got["shape"] - 0.75) > 0.01:
        problems.append(f"the screen's shape is {got['shape']:.3f}, not 4:3")
    if got["rendering"] != "pixelated":
        problems.append(f"the screen is drawn {got['rendering']}")
    if min_scale and got["scale"] < min_scale:
        problems.append(f"the screen is shown at {got['scale']:.2f}x, less than {min_scale}x")
    return [f"{what}: {p}" for p in problems], got


def play_trip(cdp, native, prefix, reference="route"):
    """x, Amst, Enter, Maast, Enter on the keyboard; the route must be the
    native reference's."""
    for keys in ("x", "Amst", "<Enter>", "Maast", "<Enter>"):
        send_keys(cdp, keys)
        cdp.wait_for(IDLE, f"{prefix}: the screen after {keys!r}")
    compare_canvas(cdp, os.path.join(native, reference + ".png"), f"{prefix}: {reference}")


def failed_loads(cdp, base, failures):
    """A missing data file, a missing code file, and browser storage that
    fails: each says what failed; the storage failure lets the planner run."""
    for name, what in (("zwr.data", "data"), ("zwr.wasm", "code"), ("zwr.js", "code")):
        TestHandler.missing = {name}
        cdp.send("Page.navigate", {"url": base + "index.html?offline=off"})
        try:
            cdp.wait_for("window.zwr && zwr.state === 'failed'", f"the message of a missing {name}")
        except AssertionError as e:
            failures.append(str(e))
            continue
        shown = cdp.evaluate("""[document.getElementById('problem-text').textContent,
            document.getElementById('problem-detail').textContent,
            getComputedStyle(document.getElementById('problem')).display,
            document.getElementById('retry').textContent]""")
        if (what not in shown[0] or name not in shown[1] or "404" not in shown[1] or shown[2] != "flex"
                or shown[3] != "Try again"):
            failures.append(f"a missing {name} shows {shown}")
    TestHandler.missing = set()
    # Try again, with the file back: the planner starts.
    cdp.evaluate("document.getElementById('retry').click(); true")
    cdp.wait_for("document.readyState === 'complete' && " + IDLE, "the planner after Try again")
    # The server sent the code and data compressed (no service worker here).
    for url, encoded, decoded in cdp.evaluate("""performance.getEntriesByType('resource').map(
            r => [r.name, r.encodedBodySize, r.decodedBodySize])"""):
        if re.search(r"zwr\.(wasm|data|js)$", url) and not 0 < encoded < decoded:
            failures.append(f"{url} came uncompressed ({encoded} of {decoded} bytes)")
    script = cdp.send("Page.addScriptToEvaluateOnNewDocument", {"source": """
        indexedDB.open = () => { throw new DOMException('storage is off', 'SecurityError'); };"""})
    load(cdp, base + "index.html?offline=off")
    bar = cdp.evaluate("[zwr.storage, document.getElementById('bar-text').textContent]")
    if bar[0] != "unavailable" or "storage is off" not in bar[1] or "not kept" not in bar[1]:
        failures.append(f"failed storage shows {bar}")
    cdp.send("Page.removeScriptToEvaluateOnNewDocument", {"identifier": script["identifier"]})


def virtual_time(url, profile):
    """The usual one-line look at a page, a headless browser with a virtual
    time budget, gets past loading (its storage never answers there)."""
    path = shutil.which("chromium") or shutil.which("chromium-browser")
    args = [path, "--headless=new", "--disable-gpu", "--no-first-run", f"--user-data-dir={profile}",
            "--virtual-time-budget=30000", "--dump-dom", url]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    dom = subprocess.run(args, capture_output=True, text=True, timeout=120).stdout
    state = re.search(r'<html[^>]*data-state="([a-z]+)"', dom)
    if not state or state.group(1) != "running":
        return [f"under a virtual time budget the page is {state.group(1) if state else dom[:200]!r}"]
    return []


# The keys of the latency figures: a trip, then three more each way.
FIGURE_KEYS = "xAmst<Enter>Maast<Enter>" + "<Enter>Gron<Enter><Enter>Maast<Enter>" * 3


def native_latencies(program, data_dir, work):
    os.makedirs(work, exist_ok=True)
    for name in os.listdir(data_dir):
        if name.endswith(".ra"):
            shutil.copy(os.path.join(data_dir, name), work)
    run = subprocess.run([program, FIGURE_KEYS], cwd=work, capture_output=True, text=True, timeout=120)
    return [float(v) for v in run.stdout.split()]


def figure_key_indices():
    """The keys of FIGURE_KEYS, and the indices among them of the typed
    letters (the list drawn) and of Enter on a destination (the route
    drawn), the first key (the page's start) left out of both."""
    tokens = split_keys(FIGURE_KEYS)
    letters, routes = [], []
    destination = False
    for i, token in enumerate(tokens[1:], 1):
        if token != "<Enter>":
            letters.append(i)
            continue
        if destination:
            routes.append(i)
        destination = not destination
    return tokens, letters, routes


def print_latencies(web, native):
    """Medians of the typed letters (the list drawn) and of Enter on a
    destination (the route drawn; the first trip apart, its code and data
    used for the first time), the page's beside the native planner's (whose
    frames are converted as its window converts them, see
    web_latency_native.cpp)."""
    tokens, letters, routes = figure_key_indices()
    if len(web) != len(tokens) or len(native) != len(tokens):
        print(f"latencies: {len(web)} of the page and {len(native)} native for {len(tokens)} keys")
        return
    rows = [("key to list drawn", letters), ("Enter to route drawn, first trip", routes[:1]),
            ("Enter to route drawn, later trips", routes[1:])]
    for label, keys in rows:
        w = statistics.median(web[i] for i in keys)
        n = statistics.median(native[i] for i in keys)
        print(f"{label} (median of {len(keys)}): page {w:.2f} ms, native {n:.2f} ms, {w / max(n, 0.001):.1f}x")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zwr", required=True, help="the native planner")
    parser.add_argument("--zwr-settings", required=True, help="the native settings tool")
    parser.add_argument("--latency-native", required=True, help="the native planner timing its keys")
    parser.add_argument("--data", required=True, help="the bundled data directory")
    parser.add_argument("--web", required=True, help="the web build directory")
    parser.add_argument("--work", required=True, help="a scratch directory of this run")
    args = parser.parse_args()
    for name in ("zwr", "zwr_settings", "latency_native", "data", "web", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    if not os.path.exists(os.path.join(args.web, "zwr.wasm")):
        print(f"SKIPPED: no web build in {args.web} (Emscripten missing?)")
        return SKIP
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    work = args.work

    # The native references: the whole run, the other adapters, and the trip
    # with the criterion changed by the native zwr-settings.
    script = "".join(f"{keys}<snap {name}>" for keys, name in STEPS) + LAST_KEYS
    native = os.path.join(work, "native")
    status = native_run(args.zwr, args.data, native, script)
    assert status == 0, f"the native planner ended with {status}"
    for adapter in ("ega", "cga"):
        native_run(args.zwr, args.data, os.path.join(work, adapter), "<snap intro>", adapter)
    shortest = os.path.join(work, "shortest")
    native_run(args.zwr, args.data, shortest, "")
    subprocess.run([args.zwr_settings, "--data", shortest, "--criterion", "distance"], check=True,
                   capture_output=True)
    with open(os.path.join(shortest, "keys.txt"), "w") as f:
        f.write("xAmst<Enter>Maast<Enter><snap route>")
    run = subprocess.run([args.zwr], cwd=shortest, capture_output=True, timeout=120,
                         env=dict(os.environ, ZWR_DISPLAY="headless", ZWR_KEYS="keys.txt"))
    assert os.path.exists(os.path.join(shortest, "route.png")), run.stderr

    server, base = start_server(args.web)
    failing, failing_base = start_server(args.web)  # another origin: no service worker there

    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    browser, endpoint = start_chromium(os.path.join(work, "profile"), downloads)
    if browser is None:
        print("SKIPPED: Chromium is missing (scripts/install-deps.sh installs it)")
        server.shutdown()
        failing.shutdown()
        return SKIP
    failures = []
    try:
        cdp = Cdp(endpoint)
        cdp.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads}, browser=True)
        open_page(cdp)
        cdp.view(1300, 913)
        failed_loads(cdp, failing_base, failures)
        failures += virtual_time(failing_base + "index.html?offline=off", os.path.join(work, "profile-vt"))
        failing.shutdown()

        # Keys typed while the page loads are kept for the planner.
        TestHandler.slow = {"zwr.data"}
        cdp.send("Page.navigate", {"url": base + "index.html"})
        cdp.wait_for("window.zwr && zwr.state === 'loading'", "the page loading")
        send_keys(cdp, "x")
        TestHandler.slow = set()
        cdp.wait_for("document.readyState === 'complete' && " + IDLE, "the planner after keys while loading")
        compare_canvas(cdp, os.path.join(native, "entry.png"), "a key typed while loading")

        load(cdp, base + "index.html")
        cdp.errors.clear()
        # The print dialog is counted, not opened: F7 must open it once.
        cdp.evaluate("""window.keyLog = [];
            window.addEventListener('keydown', e => keyLog.push([e.key, e.defaultPrevented]));
            window.printDialogs = 0;
            window.print = () => { printDialogs++; };
            true""")

        for keys, name in STEPS:
            send_keys(cdp, keys)
            cdp.wait_for(IDLE, f"the screen after {keys!r}")
            if keys == "<F7>":
                cdp.wait_for("zwr.printouts.length === 1 && printDialogs === 1", "the printout")
            try:
                compare_canvas(cdp, os.path.join(native, name + ".png"), name)
            except AssertionError as e:
                failures.append(str(e))
                with open(os.path.join(work, "failed-" + name + ".png"), "wb") as f:
                    f.write(base64.b64decode(cdp.send("Page.captureScreenshot")["data"]))
            if name == "intro":
                # At 1300x913 the screen is shown at least half as large again.
                failures += check_layout(cdp, "1300x913", 1.5)[0]

        # Nothing loaded from anywhere but the page's own server.
        for url in cdp.evaluate("performance.getEntriesByType('resource').map(r => r.name)"):
            if not url.startswith(base) and not url.startswith("blob:"):
                failures.append(f"the page loaded {url}")

        # The browser's own keys stay with the planner.
        for key, prevented in cdp.evaluate("keyLog"):
            if key in ("Tab", "F7", "Enter", "Escape") and not prevented:
                failures.append(f"{key} went on to the browser")

        # The printout: the download button gives the native printer's text.
        cdp.evaluate("document.getElementById('download').click(); true")
        want = printer_text(os.path.join(native, "printer.out"))
        deadline = time.monotonic() + STEP_TIMEOUT
        path = os.path.join(downloads, "zwr-route.txt")
        while not os.path.exists(path) and time.monotonic() < deadline:
            time.sleep(0.05)
        if not os.path.exists(path):
            failures.append(f"no download of the printout in {downloads}: {os.listdir(downloads)}")
        else:
            with open(path, "rb") as f:
                got = f.read().decode("utf-8")
            if got != want:
                failures.append(f"the downloaded printout differs from the native one:\n{got!r}\n{want!r}")

        if cdp.evaluate("printDialogs") != 1:
            failures.append(f"F7 opened {cdp.evaluate('printDialogs')} print dialogs")

        # Esc, J ends the program; the page says so and offers to start again,
        # with nothing in the console.
        send_keys(cdp, LAST_KEYS)
        cdp.wait_for("zwr.state === 'ended'", "the end of the program")
        ended = cdp.evaluate("""[zwr.exitStatus, getComputedStyle(document.getElementById('ended')).display,
                                 document.getElementById('ended-text').textContent,
                                 document.getElementById('restart').textContent]""")
        if ended != [0, "flex", "The ZWR Routeplanner has ended.", "Start again"]:
            failures.append(f"the end of the program shows {ended}")
        cdp.evaluate("1")  # the last events
        for error in cdp.errors:
            failures.append(f"the page's console: {error}")

        # The settings the run wrote are stored in IndexedDB, whole.
        with open(os.path.join(native, "params.ra"), "rb") as f:
            native_settings = list(f.read())
        stored = cdp.evaluate(STORED)
        settings = stored.get("/zwr/params.ra")
        if not settings or settings["bytes"] != native_settings:
            failures.append(f"stored settings {settings} are not the native planner's {native_settings}")
        if any(name.startswith("/zwr/params.ra.tmp") for name in stored):
            failures.append("the settings' temporary file was stored")

        # Start again: the page reloads with the stored settings.
        cdp.evaluate("document.getElementById('restart').click(); true")
        cdp.wait_for("document.readyState === 'complete' && " + IDLE, "the planner after the reload",
                     timeout=60)
        after = cdp.evaluate("""(() => {
            const FS = Module.FS;
            return {time: FS.stat('/zwr/params.ra').mtime.getTime(),
                    bytes: Array.from(FS.readFile('/zwr/params.ra'))};
          })()""")
        if settings and (after["time"] != settings["time"] or after["bytes"] != native_settings):
            failures.append(f"after the reload the settings are {after}, not the stored {settings}")
        compare_canvas(cdp, os.path.join(native, "intro.png"), "intro after the reload")

        # The other adapters, chosen in the address, at a monitor's 4:3.
        for adapter in ("ega", "cga"):
            load(cdp, base + f"index.html?adapter={adapter}")
            try:
                compare_canvas(cdp, os.path.join(work, adapter, "intro.png"), f"{adapter} intro")
            except AssertionError as e:
                failures.append(str(e))
            failures += check_layout(cdp, adapter)[0]

        # Figures: transfer size, load to intro page, and the planner's key
        # latencies against the native planner's on the same keys.
        load(cdp, base + "index.html")
        names = [n for n in sorted(os.listdir(args.web)) if os.path.isfile(os.path.join(args.web, n + ".gz"))]
        sizes = {n: os.path.getsize(os.path.join(args.web, n)) for n in names}
        packed = sum(os.path.getsize(os.path.join(args.web, n + ".gz")) for n in names)
        first = cdp.evaluate("zwr.firstFrameMs")
        for token in split_keys(FIGURE_KEYS):
            cdp.key(token)
            cdp.wait_for(IDLE, f"the screen after {token!r}")
        web = cdp.evaluate("zwr.latencies")
        print(f"transfer size: {sum(sizes.values())} bytes ({packed} sent gzip) {sizes}")
        print(f"load to intro page: {first:.1f} ms")
        print_latencies(web, native_latencies(args.latency_native, args.data, os.path.join(work, "latency")))

        failures += small_windows(cdp, base, native)
        failures += settings_panel(cdp, base, shortest)

        # Offline: the service worker keeps every file of this build in one
        # cache named for their content hash; with the server stopped, a
        # reload still plays a trip.
        cdp.wait_for("zwr.offline", "the service worker")
        with open(os.path.join(args.web, "sw.js"), encoding="utf-8") as f:
            worker = f.read()
        cache = re.search(r"const CACHE = '([^']+)'", worker).group(1)
        files = re.findall(r"^  '([^']+)',$", worker, re.M)
        kept = cdp.evaluate("""caches.keys().then(names => Promise.all(names.map(
            n => caches.open(n).then(c => c.keys()).then(r => [n, r.map(q => q.url)]))))""")
        if [name for name, _ in kept] != [cache] or sorted(kept[0][1]) != sorted(base + n for n in files):
            failures.append(f"the caches are {kept}, not {cache} with {files}")
        server.shutdown()
        server.server_close()
        load(cdp, base + "index.html")
        try:
            play_trip(cdp, shortest, "offline")
        except AssertionError as e:
            failures.append(str(e))
    except (AssertionError, RuntimeError, OSError, websocket.WebSocketException) as e:
        failures.append(f"stopped: {e}")
    finally:
        browser.terminate()
        try:
            browser.wait(timeout=10)
        except subprocess.TimeoutExpired:
            browser.kill()
        server.shutdown()

    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print("The page matched the native planner at every step.")
    return 1 if failures else 0


STORED = """new Promise((resolve, reject) => {
    const open = indexedDB.open('/zwr');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const store = open.result.transaction('FILE_DATA').objectStore('FILE_DATA');
      const all = {};
      const cursor = store.openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) { open.result.close(); resolve(all); return; }
        all[c.key] = {time: c.value.timestamp.getTime(),
                      bytes: c.value.contents ? Array.from(new Uint8Array(c.value.contents.buffer,
                             c.value.contents.byteOffset, c.value.contents.byteLength)) : null};
        c.continue();
      };
    };
  })"""


def small_windows(cdp, base, native):
    """800x457 and a phone upright and sideways: nothing cut; on the phone a
    trip by taps and the device keyboard's input reaches the route."""
    failures = []
    cdp.view(800, 457)
    load(cdp, base + "index.html")
    failures += check_layout(cdp, "800x457")[0]
    cdp.view(844, 390, 3, touch=True)
    load(cdp, base + "index.html")
    failures += check_layout(cdp, "phone sideways")[0]
    cdp.view(390, 844, 3, touch=True)
    load(cdp, base + "index.html")
    problems, got = check_layout(cdp, "phone upright")
    failures += problems
    if not got["keys"]:
        failures.append("the phone shows no on-screen keys")
        return failures
    # A tap on the screen brings up the keyboard (the hidden input's focus);
    # its text goes in as input events, an accent through a composition.
    cdp.tap_element("#screen")
    if cdp.evaluate("document.activeElement.id") != "typing":
        failures.append("a tap on the screen does not focus the keyboard's input")
    steps = [("x", None), ("Amst", "word"), ("Enter", "key"), ("Ma", None), ("ä", "compose"),
             ("Backspace", "delete"), ("ast", None), ("Enter", "key")]
    for text, how in steps:
        if how == "key":
            cdp.tap_element(f"#keys button[data-key={text}]")
        elif how == "word":
            # A phone's keyboard composes a word; the list follows each letter.
            for end in range(1, len(text) + 1):
                cdp.send("Input.imeSetComposition", {"text": text[:end], "selectionStart": end,
                                                     "selectionEnd": end})
                cdp.wait_for(IDLE, f"the phone's screen while composing {text[:end]!r}")
            if cdp.evaluate("zwr.received") != 1 + len(text):
                failures.append(f"composing {text!r} sent {cdp.evaluate('zwr.received') - 1} keys")
            cdp.send("Input.insertText", {"text": text})
        elif how == "compose":
            cdp.send("Input.imeSetComposition", {"text": "a", "selectionStart": 1, "selectionEnd": 1})
            cdp.send("Input.imeSetComposition", {"text": "ä", "selectionStart": 1, "selectionEnd": 1})
            cdp.send("Input.insertText", {"text": text})
        elif how == "delete":
            cdp.send("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "Backspace", "code": "Backspace",
                                                "windowsVirtualKeyCode": 8})
            cdp.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Backspace", "windowsVirtualKeyCode": 8})
        else:
            cdp.send("Input.insertText", {"text": text})
        cdp.wait_for(IDLE, f"the phone's screen after {text!r}")
    try:
        compare_canvas(cdp, os.path.join(native, "route.png"), "the phone's trip")
    except AssertionError as e:
        failures.append(str(e))
    cdp.view(1300, 913)
    return failures


def settings_panel(cdp, base, shortest):
    """The criterion changed in the panel: the next route is the native
    planner's with the criterion changed by zwr-settings, and the panel shows
    the change after a reload."""
    failures = []
    load(cdp, base + "index.html")
    cdp.evaluate("document.getElementById('settings-open').click(); true")
    cdp.wait_for("document.getElementById('settings').open", "the settings panel")
    # A refused value: zwr-settings' message, the panel stays open.
    cdp.evaluate("document.getElementById('speed-1').value = '300';"
                 "document.getElementById('settings-save').click(); true")
    refused = cdp.evaluate("[document.getElementById('settings').open,"
                           " document.getElementById('settings-error').textContent]")
    if not refused[0] or "not a whole number from 1 to 255" not in refused[1]:
        failures.append(f"a speed of 300 gives {refused}")
    cdp.evaluate("""document.getElementById('speed-1').value = document.getElementById('speed-1').defaultValue;
                    document.getElementById('criterion').value = 'distance';
                    document.getElementById('settings-save').click(); true""")
    if cdp.evaluate("document.getElementById('settings').open"):
        failures.append("the panel stays open: " + cdp.evaluate(
            "document.getElementById('settings-error').textContent"))
    cdp.wait_for("zwrPanel.saved === 1", "the settings stored")
    try:
        play_trip(cdp, shortest, "after the panel")
    except AssertionError as e:
        failures.append(str(e))
    load(cdp, base + "index.html")
    cdp.evaluate("document.getElementById('settings-open').click(); true")
    kept = cdp.evaluate("[document.getElementById('criterion').value,"
                        " document.getElementById('settings').open]")
    if kept[0] != "distance":
        kept += cdp.evaluate("[zwr.storage, document.getElementById('bar-text').textContent]")
    cdp.evaluate("document.getElementById('settings-cancel').click(); true")
    if kept != ["distance", True]:
        failures.append(f"after a reload the panel shows {kept}")
    return failures


if __name__ == "__main__":
    sys.exit(main())
