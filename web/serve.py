#!/usr/bin/python3
"""Serves the planner's web page from its build directory on 127.0.0.1.

    serve.py DIRECTORY PORT

A file the build compressed (NAME.gz beside NAME) is sent compressed, with
Content-Encoding: gzip, to a browser that takes gzip; every answer says that
it must be checked again before it is used from the browser's cache (the
service worker keeps the page for offline use). The web test serves the page
with the same handler.
"""
import functools
import http.server
import os
import sys


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                             ".js": "text/javascript", ".data": "application/octet-stream"})
    def send_head(self):
        path = self.translate_path(self.path)
        packed = path + ".gz"
        if (os.path.isfile(path) and os.path.isfile(packed)
                and "gzip" in self.headers.get("Accept-Encoding", "")):
            try:
                f = open(packed, "rb")
            except OSError:
                return super().send_head()
            size = os.fstat(f.fileno()).st_size
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(size))
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return f
        return super().send_head()

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass


def serve(directory, port, handler=PageHandler):
    """A threading server on 127.0.0.1:port (0: a free port), not yet started."""
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(handler, directory=directory))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: serve.py DIRECTORY PORT")
    server = serve(sys.argv[1], int(sys.argv[2]))
    print(f"The planner: http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C ends the server)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
