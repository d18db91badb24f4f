#!/usr/bin/python3
"""The page's key latencies beside the native planner's, over several rounds.

The web test (web_page_test.py) prints one round of these figures; on a busy
machine one round is noisy. This runs ROUNDS rounds (default 5), each of them
the figure keys of the web test on the page (a fresh load of it) and then on
the native planner (web_latency_native, on a copy of the bundled data), and
prints each round's medians and the medians over all rounds: key to list
drawn, Enter to route drawn on the first trip (its code and data used for the
first time) and on the later trips. The first round's page is a first visit
(a new browser profile, nothing compiled before); the later rounds' are
returning visits. The machine's load average is printed with them. The page
is served as the web test serves it, cross-origin isolated, where the
browser's clock resolves microseconds.

    tests/web/web_latency.py --latency-native build/bin/web_latency_native \\
        --data data/nl --web build/web [--rounds N]
"""
import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_page_test as page  # noqa: E402  the web test's browser, server and keys


def figure_rows(values):
    """The medians of one round's latencies: list, first route, later routes."""
    tokens, letters, routes = page.figure_key_indices()
    if len(values) != len(tokens):
        raise RuntimeError(f"{len(values)} latencies for {len(tokens)} keys")
    return [statistics.median(values[i] for i in letters), values[routes[0]],
            statistics.median(values[i] for i in routes[1:])]


LABELS = ["key to list drawn", "Enter to route drawn, first trip", "Enter to route drawn, later trips"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--latency-native", required=True, help="the native planner timing its keys")
    parser.add_argument("--data", required=True, help="the bundled data directory")
    parser.add_argument("--web", required=True, help="the web build directory")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="zwr-web-latency-")
    server, base = page.start_server(os.path.abspath(args.web))
    browser, endpoint = page.start_chromium(os.path.join(work, "profile"), os.path.join(work, "downloads"))
    if browser is None:
        print("Chromium is missing")
        return page.SKIP
    web_rounds, native_rounds = [], []
    try:
        cdp = page.Cdp(endpoint)
        page.open_page(cdp)
        cdp.view(1300, 913)
        for r in range(args.rounds):
            page.load(cdp, base + "index.html?offline=off")
            if r == 0 and not cdp.evaluate("crossOriginIsolated"):
                print("the page is not cross-origin isolated: its clock is coarse")
            for token in page.split_keys(page.FIGURE_KEYS):
                cdp.key(token)
                cdp.wait_for(page.IDLE, f"the screen after {token!r}")
            web = figure_rows(cdp.evaluate("zwr.latencies"))
            native = figure_rows(page.native_latencies(os.path.abspath(args.latency_native),
                                                       os.path.abspath(args.data),
                                                       os.path.join(work, "native")))
            web_rounds.append(web)
            native_rounds.append(native)
            print(f"round {r + 1}: " + "; ".join(f"{w:.2f}/{n:.2f}" for w, n in zip(web, native)) +
                  " ms (page/native)", flush=True)
    finally:
        browser.kill()
        server.shutdown()
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print(f"medians over {args.rounds} rounds (load average {load}, {os.cpu_count()} cores):")
    for k, label in enumerate(LABELS):
        w = statistics.median(r[k] for r in web_rounds)
        n = statistics.median(r[k] for r in native_rounds)
        print(f"  {label}: page {w:.2f} ms, native {n:.2f} ms, {w / max(n, 0.001):.1f}x")
    if args.rounds > 1:
        print(f"  first trip on the first visit: page {web_rounds[0][1]:.2f} ms; "
              f"on returning visits (median): {statistics.median(r[1] for r in web_rounds[1:]):.2f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
