#!/usr/bin/python3
"""The planner's web page in headless Chromium, against the native planner.

The native planner runs headless on a copy of the bundled data with a key
script that photographs every step; the page is served from 127.0.0.1 (a free
port) and Chromium, driven through the DevTools protocol, gets the same keys.
After each step the canvas must hold exactly the pixels of the native
snapshot (the PNG decoded by the browser itself); the printout the page offers
for download must be the native printer's text; the settings the first run
wrote must be in the page's stored files after a reload; the EGA and CGA
adapters chosen in the address must draw the native intro page.

Exit status 77 (a skip) when Chromium or the web build is missing.
Prints the figures of the run: transfer size, load to intro page, key latency.
"""
import argparse
import base64
import functools
import gzip
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77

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

    def send(self, method, params=None, browser=False):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session and not browser:
            message["sessionId"] = self.session
        self.ws.send(json.dumps(message))
        while True:
            reply = json.loads(self.ws.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})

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


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm"})

    def log_message(self, *args):
        pass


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zwr", required=True, help="the native planner")
    parser.add_argument("--data", required=True, help="the bundled data directory")
    parser.add_argument("--web", required=True, help="the web build directory")
    parser.add_argument("--work", required=True, help="a scratch directory of this run")
    args = parser.parse_args()
    for name in ("zwr", "data", "web", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    if not os.path.exists(os.path.join(args.web, "zwr.wasm")):
        print(f"SKIPPED: no web build in {args.web} (Emscripten missing?)")
        return SKIP
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    work = args.work

    # The native reference.
    script = "".join(f"{keys}<snap {name}>" for keys, name in STEPS) + LAST_KEYS
    native = os.path.join(work, "native")
    status = native_run(args.zwr, args.data, native, script)
    assert status == 0, f"the native planner ended with {status}"
    for adapter in ("ega", "cga"):
        native_run(args.zwr, args.data, os.path.join(work, adapter), "<snap intro>", adapter)

    # The page, served from loopback on a free port.
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(QuietHandler, directory=args.web))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"

    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    browser, endpoint = start_chromium(os.path.join(work, "profile"), downloads)
    if browser is None:
        print("SKIPPED: Chromium is missing (scripts/install-deps.sh installs it)")
        server.shutdown()
        return SKIP
    failures = []
    try:
        cdp = Cdp(endpoint)
        cdp.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads}, browser=True)
        open_page(cdp)
        load(cdp, base + "index.html")
        cdp.evaluate("""window.keyLog = [];
            window.addEventListener('keydown', e => keyLog.push([e.key, e.defaultPrevented]));
            true""")

        for keys, name in STEPS:
            send_keys(cdp, keys)
            cdp.wait_for(IDLE, f"the screen after {keys!r}")
            if keys == "<F7>":
                cdp.wait_for("zwr.printouts.length === 1", "the printout")
            try:
                compare_canvas(cdp, os.path.join(native, name + ".png"), name)
            except AssertionError as e:
                failures.append(str(e))

        # A whole scale of device pixels, nearest neighbour; nothing loaded
        # from anywhere but the page's own server.
        shown = cdp.evaluate("""(() => {
            const c = document.getElementById('screen'), s = getComputedStyle(c);
            return [parseFloat(s.width) * devicePixelRatio / c.width,
                    parseFloat(s.height) * devicePixelRatio / c.height, s.imageRendering,
                    performance.getEntriesByType('resource').map(r => r.name)];
          })()""")
        if shown[0] != shown[1] or shown[0] != int(shown[0]) or shown[0] < 1 or shown[2] != "pixelated":
            failures.append(f"the canvas is shown at {shown[:3]}")
        for url in shown[3]:
            if not url.startswith(base):
                failures.append(f"the page loaded {url}")

        # The browser's own keys stay with the planner.
        for key, prevented in cdp.evaluate("keyLog"):
            if key in ("Tab", "F7", "Enter", "Escape") and not prevented:
                failures.append(f"{key} went on to the browser")

        # The printout: the download and the native printer's text.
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

        # Esc, J ends the program; the page says so and offers to start again.
        send_keys(cdp, LAST_KEYS)
        cdp.wait_for("zwr.state === 'ended'", "the end of the program")
        ended = cdp.evaluate("""[zwr.exitStatus, getComputedStyle(document.getElementById('ended')).display,
                                 document.getElementById('ended-text').textContent,
                                 document.getElementById('restart').textContent]""")
        if ended != [0, "flex", "The ZWR Routeplanner has ended.", "Start again"]:
            failures.append(f"the end of the program shows {ended}")

        # The settings the run wrote are stored in IndexedDB, whole.
        with open(os.path.join(native, "params.ra"), "rb") as f:
            native_settings = list(f.read())
        stored = cdp.evaluate("""new Promise((resolve, reject) => {
            const open = indexedDB.open('/zwr');
            open.onerror = () => reject(open.error);
            open.onsuccess = () => {
              const store = open.result.transaction('FILE_DATA').objectStore('FILE_DATA');
              const all = {};
              const cursor = store.openCursor();
              cursor.onsuccess = () => {
                const c = cursor.result;
                if (!c) { resolve(all); return; }
                all[c.key] = {time: c.value.timestamp.getTime(),
                              bytes: c.value.contents ? Array.from(new Uint8Array(c.value.contents.buffer,
                                     c.value.contents.byteOffset, c.value.contents.byteLength)) : null};
                c.continue();
              };
            };
          })""")
        settings = stored.get("/zwr/params.ra")
        if not settings or settings["bytes"] != native_settings:
            failures.append(f"stored settings {settings} are not the native planner's {native_settings}")
        if "/zwr/params.ra.tmp" in stored:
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

        # The other adapters, chosen in the address.
        for adapter in ("ega", "cga"):
            load(cdp, base + f"index.html?adapter={adapter}")
            try:
                compare_canvas(cdp, os.path.join(work, adapter, "intro.png"), f"{adapter} intro")
            except AssertionError as e:
                failures.append(str(e))

        # Figures: transfer size, load to intro page, key latency.
        load(cdp, base + "index.html")
        sizes = {n: os.path.getsize(os.path.join(args.web, n))
                 for n in ("index.html", "zwr-page.js", "zwr.js", "zwr.wasm", "zwr.data")}
        packed = sum(len(gzip.compress(open(os.path.join(args.web, n), "rb").read())) for n in sizes)
        first = cdp.evaluate("zwr.firstFrameMs")
        latencies = []
        for keys in ("x", "A", "m", "s", "t", "<Enter>", "M", "a", "a", "s", "t", "<Enter>"):
            send_keys(cdp, keys)
            cdp.wait_for(IDLE, f"the screen after {keys!r}")
        latencies = cdp.evaluate("zwr.latencies")
        print(f"transfer size: {sum(sizes.values())} bytes ({packed} gzip) {sizes}")
        print(f"load to intro page: {first:.1f} ms")
        print("key to list drawn: " + ", ".join(f"{ms:.1f}" for ms in latencies[1:5]) + " ms")
        print(f"Enter to route drawn: {latencies[11]:.1f} ms")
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


if __name__ == "__main__":
    sys.exit(main())
