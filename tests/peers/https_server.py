#!/usr/bin/python3
"""A scripted HTTP(S) server for the tests, on loopback only.

The routes are read from a JSON file on every request, so a test changes them between calls by rewriting the
file (the C++ starter writes it atomically). Every request is appended to a JSON-lines log before it is
answered, so the log is complete when the client's call returns, whatever the route does.

Routes file: {"routes": [route, ...]}, the first matching route answers. A route:
  method        "GET", "POST", ... or "*" (default "*")
  path          the request target to match: the path with its query, exactly as sent
  prefix        true: `path` is a prefix of the target (default false)
  status        HTTP status (default 200); reason: the reason phrase (default: the standard one)
  headers       [[name, value], ...] sent as given
  body          the body as text (UTF-8); or body_size: that many bytes of "x"
  length        "announced" (Content-Length of the real size, default), "chunked" (no length, chunked encoding)
  content_length  a Content-Length to announce instead of the real size
  delay_ms      wait this long before the response head
  action        "respond" (default); "drop": close the connection without answering; "hang": never answer;
                "stall_body": send the head and the first `stall_after` bytes of the body, then nothing more
  body_file     stream the body from this file (Content-Length: its exact size unless content_length says other)
  drip_bytes    send the body `drip_bytes` at a time, `drip_interval_ms` apart (a slow link that never falls silent)
  json_members  {name: text, ...}: match only a request whose body is a JSON object holding each member with
                exactly that string value
  turns         [route, ...]: the n-th request matching this route is answered by turns[n] (the last one again
                once they are used up); only the answer of a turn counts, its method and path are ignored
Unmatched requests get 404 with the body "no route".

Log lines: {"method", "target", "path", "query", "headers": [[name, value], ...], "body", "peer_port"} (the
client's port tells requests on one kept-alive connection apart from requests on new ones).
On start the server prints "READY <port>" on standard output.
"""
import argparse
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time
from http import HTTPStatus

HANG_SECONDS = 120


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QmTestServer/1"
    sys_version = ""

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    @staticmethod
    def _body_matches(members, body):
        if not members:
            return True
        try:
            doc = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return False
        return isinstance(doc, dict) and all(doc.get(k) == v for k, v in members.items())

    def _route(self, method, target, body=b""):
        try:
            with open(self.server.routes_path, encoding="utf-8") as f:
                routes = json.load(f).get("routes", [])
        except (OSError, ValueError):
            routes = []
        for index, r in enumerate(routes):
            m = r.get("method", "*")
            if m != "*" and m != method:
                continue
            p = r.get("path", "")
            if ((r.get("prefix") and target.startswith(p)) or target == p) and self._body_matches(
                r.get("json_members"), body
            ):
                turns = r.get("turns")
                if not turns:
                    return r
                key = (index, json.dumps(r, sort_keys=True))
                with self.server.log_lock:
                    n = self.server.turn_counts.get(key, 0)
                    self.server.turn_counts[key] = n + 1
                return turns[min(n, len(turns) - 1)]
        return None

    def _log(self, method, target, body):
        path, _, query = target.partition("?")
        entry = {
            "method": method,
            "target": target,
            "path": path,
            "query": query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", errors="replace"),
            "peer_port": self.client_address[1],
        }
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def _handle(self):
        method = self.command
        target = self.path
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self._log(method, target, body)

        route = self._route(method, target, body)
        if route is None:
            route = {"status": 404, "body": "no route"}
        delay = route.get("delay_ms", 0)
        if delay:
            time.sleep(delay / 1000.0)
        action = route.get("action", "respond")
        if action == "drop":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        if action == "hang":
            time.sleep(HANG_SECONDS)
            self.close_connection = True
            return

        body_file = route.get("body_file")
        if body_file:
            payload = b""
        elif "body_size" in route:
            payload = b"x" * int(route["body_size"])
        else:
            payload = route.get("body", "").encode("utf-8")
        status = int(route.get("status", 200))
        reason = route.get("reason")
        if reason is None:
            try:
                reason = HTTPStatus(status).phrase
            except ValueError:
                reason = "Status"
        self.send_response_only(status, reason)
        names = set()
        for k, v in route.get("headers", []):
            self.send_header(k, v)
            names.add(k.lower())
        chunked = route.get("length", "announced") == "chunked"
        no_body = method == "HEAD" or status in (204, 304) or 100 <= status < 200
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif "content_length" in route:
            self.send_header("Content-Length", str(route["content_length"]))
            # The body will not match what was announced: the connection ends with it, as a broken one would.
            self.close_connection = True
        elif "content-length" not in names and not (status in (204, 304)):
            size = os.path.getsize(body_file) if body_file else len(payload)
            self.send_header("Content-Length", str(size))
        self.end_headers()
        if no_body:
            self.wfile.flush()
            return

        if action == "stall_body":
            part = payload[: int(route.get("stall_after", 0))]
            if chunked and part:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            else:
                self.wfile.write(part)
            self.wfile.flush()
            time.sleep(HANG_SECONDS)
            self.close_connection = True
            return

        if body_file:
            with open(body_file, "rb") as f:
                while True:
                    piece = f.read(1024 * 1024)
                    if not piece:
                        break
                    self.wfile.write(piece)
            self.wfile.flush()
            return
        drip = int(route.get("drip_bytes", 0))
        if drip > 0:
            interval = int(route.get("drip_interval_ms", 0)) / 1000.0
            for i in range(0, len(payload), drip):
                if i:
                    time.sleep(interval)
                self.wfile.write(payload[i : i + drip])
                self.wfile.flush()
            return

        if chunked:
            step = 64 * 1024
            for i in range(0, len(payload), step):
                piece = payload[i : i + step]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(payload)
        self.wfile.flush()

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError, socket.timeout, OSError):
            self.close_connection = True

    do_GET = _handle
    do_POST = _handle
    do_HEAD = _handle
    do_PUT = _handle
    do_DELETE = _handle
    do_CONNECT = _handle  # a client that takes this server for its proxy


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128  # many connections at once must not find the backlog full (the default is 5)

    def handle_error(self, request, client_address):
        pass  # handshake failures of the untrusted-certificate tests and dropped clients are expected


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--routes", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()
    if args.host not in ("127.0.0.1", "::1", "localhost"):
        sys.exit("the test server listens on loopback only")

    Server.address_family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
    server = Server((args.host, args.port), Handler)
    server.routes_path = args.routes
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.turn_counts = {}
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        # The handshake runs in the request's thread, so a client that refuses the certificate stalls nothing.
        server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    open(args.log, "a").close()
    print("READY %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.05)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    os.umask(0o077)
    sys.exit(main())
