#!/usr/bin/env python3
"""Serves the browser build on 127.0.0.1: the page, its script, WebAssembly
and packed files, and the content bundles under content/.

The page runs threads, so every answer carries the two cross-origin headers
that make it isolated. Byte ranges are honoured (a download can resume).
content/content-list.txt, when there is no such file, is made from the
folder's bundles with this server's own address, as the app's in-process
server makes it on the desktop. Only files inside the root are served.

  serve.py --root DIR [--port N] [--port-file FILE]
Port 0 takes a free one; the address is printed (and written to FILE).
"""
import argparse
import http.server
import os
import re
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".bundle": "application/octet-stream",
    ".txt": "text/plain; charset=utf-8",
    ".png": "image/png",
    ".css": "text/css; charset=utf-8",
}


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        if os.environ.get("TWINFORM_WEB_SERVER_LOG"):
            sys.stderr.write("serve: " + fmt % args + "\n")

    def common_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("Cache-Control", "no-cache")

    def answer(self, status, body, ctype="text/plain; charset=utf-8", head=False, extra=()):
        self.send_response(status)
        self.common_headers()
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def resolve(self):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if path.endswith("/"):
            path += "index.html"
        parts = [p for p in path.split("/") if p]
        if any(p in (".", "..") or "\\" in p or "\0" in p for p in parts):
            return None, parts
        full = os.path.realpath(os.path.join(self.root, *parts))
        if full != self.root and not full.startswith(self.root + os.sep):
            return None, parts
        return full, parts

    def do_HEAD(self):
        self.do_GET(head=True)

    def do_GET(self, head=False):
        full, parts = self.resolve()
        if full is None:
            return self.answer(404, b"not found\n", head=head)
        if parts == ["content", "content-list.txt"] and not os.path.isfile(full):
            folder = os.path.dirname(full)
            host = self.headers.get("Host", "127.0.0.1")
            if not re.fullmatch(r"[A-Za-z0-9.\-\[\]:]+", host):
                host = "127.0.0.1"
            names = sorted(n for n in os.listdir(folder) if n.endswith(".bundle"))
            text = "".join(f"{n[:-7]}<url>http://{host}/content/{n}\n" for n in names)
            return self.answer(200, text.encode(), head=head)
        if not os.path.isfile(full):
            return self.answer(404, b"not found\n", head=head)
        size = os.path.getsize(full)
        first, count, status = 0, size, 200
        extra = [("Accept-Ranges", "bytes")]
        m = re.fullmatch(r"bytes=(\d*)-(\d*)", self.headers.get("Range", "").strip())
        if m and (m.group(1) or m.group(2)):
            if m.group(1):
                first = int(m.group(1))
                last = int(m.group(2)) if m.group(2) else size - 1
            else:
                first = max(0, size - int(m.group(2)))
                last = size - 1
            last = min(last, size - 1)
            if first >= size or last < first:
                return self.answer(416, b"", head=head, extra=[("Content-Range", f"bytes */{size}")])
            count, status = last - first + 1, 206
            extra.append(("Content-Range", f"bytes {first}-{last}/{size}"))
        self.send_response(status)
        self.common_headers()
        self.send_header("Content-Type", TYPES.get(os.path.splitext(full)[1], "application/octet-stream"))
        self.send_header("Content-Length", str(count))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if head:
            return
        with open(full, "rb") as f:
            f.seek(first)
            left = count
            while left > 0:
                chunk = f.read(min(left, 256 * 1024))
                if not chunk:
                    break
                self.wfile.write(chunk)
                left -= len(chunk)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--port-file")
    a = ap.parse_args()
    Handler.root = os.path.realpath(a.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", a.port), Handler)
    server.daemon_threads = True
    address = f"http://127.0.0.1:{server.server_address[1]}/"
    if a.port_file:
        with open(a.port_file + ".tmp", "w") as f:
            f.write(str(server.server_address[1]))
        os.replace(a.port_file + ".tmp", a.port_file)
    print(f"web: serving the app at {address} (Ctrl-C stops it)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
