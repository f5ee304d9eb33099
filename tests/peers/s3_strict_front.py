#!/usr/bin/python3
"""A strict signature check in front of the s3rver test store.

s3rver alone serves unsigned requests, accepts any region and canonicalises the bucket path "/bucket/" as
"/bucket". This front checks every request as it was sent, with botocore's Signature Version 4 (Debian's
python3-botocore; run it with /usr/bin/python3), and answers 403 with an S3 error document when the request is
unsigned, names another key, region or signed-header set, or carries a wrong signature. Accepted requests go on
to s3rver unchanged, except a listing of the bucket path "/bucket/", which goes on as "/bucket" re-signed so that
s3rver's own check accepts it.

Environment: FRONT_PORT (0 or unset: any free port), UPSTREAM_PORT, S3_BUCKET, S3_ACCESS_KEY, S3_SECRET_KEY, S3_REGION,
and S3_ALSO_SIGNED (optional, for the benchmarks that run other clients through it: a comma-separated list of
further signed-header sets that are accepted, each checked over the headers it names, e.g.
"accept-encoding;host;x-amz-content-sha256;x-amz-date"), and S3_REQUEST_LOG (optional: a file to which every
request is appended as one line "<method> <path and query> <status>", for tests and benchmarks that count what a
client asks of the store). Prints "ready <port>" once it listens.
"""
import datetime
import hmac
import http.client
import http.server
import os
import re
import sys
import urllib.parse
from xml.sax.saxutils import escape

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

FRONT_PORT = int(os.environ.get("FRONT_PORT", "0"))
UPSTREAM_PORT = int(os.environ["UPSTREAM_PORT"])
BUCKET = os.environ["S3_BUCKET"]
CREDENTIALS = Credentials(os.environ["S3_ACCESS_KEY"], os.environ["S3_SECRET_KEY"])
REGION = os.environ["S3_REGION"]
EXPECTED_HOST = None  # "127.0.0.1:<port>", set once the port is bound
SIGNED_HEADERS = "host;x-amz-content-sha256;x-amz-date"
ALSO_SIGNED = {h for h in os.environ.get("S3_ALSO_SIGNED", "").split(",") if h}
EMPTY_SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
AUTH_RE = re.compile(
    r"^AWS4-HMAC-SHA256 Credential=([^/,]+)/(\d{8})/([^/,]+)/s3/aws4_request, "
    r"SignedHeaders=([^,]+), Signature=([0-9a-f]{64})$"
)
REQUEST_LOG = os.environ.get("S3_REQUEST_LOG")
HOP_BY_HOP = {"connection", "keep-alive", "transfer-encoding", "te", "trailer", "upgrade", "proxy-connection"}


def botocore_request(path, query, headers):
    params = dict(urllib.parse.parse_qsl(query, keep_blank_values=True)) if query else None
    return AWSRequest(method="GET", url=f"http://{EXPECTED_HOST}{path}", params=params, headers=headers)


def expected_signature(path, query, amz_date, further_headers=None):
    headers = {"host": EXPECTED_HOST, "x-amz-content-sha256": EMPTY_SHA256, "x-amz-date": amz_date}
    headers.update(further_headers or {})
    request = botocore_request(path, query, headers)
    request.context["timestamp"] = amz_date
    signer = S3SigV4Auth(CREDENTIALS, "s3", REGION)
    canonical = signer.canonical_request(request)
    string_to_sign = signer.string_to_sign(request, canonical)
    return signer.signature(string_to_sign, request), string_to_sign


class Front(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def log_request(self, code="-", size="-"):
        if REQUEST_LOG:
            # One write per line on a file opened for appending: the lines of concurrent requests do not mix.
            with open(REQUEST_LOG, "a", encoding="utf-8") as log:
                log.write(f"{self.command} {self.path} {code}\n")

    def refuse(self, code, message, string_to_sign=""):
        # Shaped like S3's own error documents, which echo the key id and the string to sign.
        body = (
            '<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>{}</Code><Message>{}</Message>'
            "<AWSAccessKeyId>{}</AWSAccessKeyId><StringToSign>{}</StringToSign><RequestId>front</RequestId></Error>"
        ).format(escape(code), escape(message), escape(CREDENTIALS.access_key), escape(string_to_sign))
        data = body.encode()
        self.send_response(403)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def check(self):
        """None when the request is signed as the store demands, else (code, message, string to sign)."""
        auth = self.headers.get("Authorization")
        amz_date = self.headers.get("x-amz-date", "")
        if not auth:
            return "AccessDenied", "Anonymous access is refused by this store", ""
        m = AUTH_RE.match(auth)
        if not m:
            return "AuthorizationHeaderMalformed", "The authorization header is malformed", ""
        key, date, region, signed, signature = m.groups()
        if key != CREDENTIALS.access_key:
            return "InvalidAccessKeyId", "The access key id does not exist", ""
        if region != REGION:
            return "AuthorizationHeaderMalformed", f"The region '{region}' is wrong; expecting '{REGION}'", ""
        if signed != SIGNED_HEADERS and signed not in ALSO_SIGNED:
            return "AccessDenied", f"Signed headers must be {SIGNED_HEADERS}", ""
        if self.headers.get("Host") != EXPECTED_HOST:
            return "AccessDenied", f"Host must be {EXPECTED_HOST}", ""
        if self.headers.get("x-amz-content-sha256") != EMPTY_SHA256:
            return "AccessDenied", "x-amz-content-sha256 must be the hash of the empty body", ""
        try:
            sent = datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ")
        except ValueError:
            return "AccessDenied", "x-amz-date is not a request time", ""
        if date != amz_date[:8] or abs((datetime.datetime.utcnow() - sent).total_seconds()) > 900:
            return "RequestTimeTooSkewed", "The request time is too far from the store's", ""
        path, _, query = self.path.partition("?")
        further = {h: self.headers.get(h, "") for h in signed.split(";") if h not in SIGNED_HEADERS.split(";")}
        expected, string_to_sign = expected_signature(path, query, amz_date, further)
        if not hmac.compare_digest(expected, signature):
            return "SignatureDoesNotMatch", "The request signature does not match", string_to_sign
        return None

    def do_GET(self):
        refusal = self.check()
        if refusal:
            self.refuse(*refusal)
            return
        path, _, query = self.path.partition("?")
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        if path == f"/{BUCKET}/":
            path = f"/{BUCKET}"
            request = AWSRequest(method="GET", url=f"http://{EXPECTED_HOST}{path}" + (f"?{query}" if query else ""),
                                 headers={"host": EXPECTED_HOST})
            S3SigV4Auth(CREDENTIALS, "s3", REGION).add_auth(request)
            headers = {k: v for k, v in headers.items() if k.lower() not in ("authorization", "x-amz-date",
                                                                            "x-amz-content-sha256")}
            headers.update({k: v for k, v in request.headers.items() if k.lower() != "host"})
        upstream = http.client.HTTPConnection("127.0.0.1", UPSTREAM_PORT, timeout=60)
        try:
            upstream.putrequest("GET", path + (f"?{query}" if query else ""), skip_host=True,
                                skip_accept_encoding=True)
            for k, v in headers.items():
                upstream.putheader(k, v)
            upstream.endheaders()
            reply = upstream.getresponse()
            # The head goes on as soon as the store sends it and the body follows as it comes, as from a real
            # store: a large object read whole first would hold its head back for seconds on a loaded machine.
            length = reply.getheader("Content-Length")
            whole = reply.read() if length is None else None
            self.send_response(reply.status, reply.reason)
            for k, v in reply.getheaders():
                if k.lower() not in HOP_BY_HOP and k.lower() != "content-length":
                    self.send_header(k, v)
            self.send_header("Content-Length", length if whole is None else str(len(whole)))
            self.end_headers()
            if whole is not None:
                self.wfile.write(whole)
            else:
                while chunk := reply.read(1 << 16):
                    self.wfile.write(chunk)
        finally:
            upstream.close()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    # The stages open 16 to 32 connections at once: with the default backlog of 5, a loaded machine drops their
    # SYNs, and a client with a short connect limit gives up before the kernel sends them again.
    request_queue_size = 128


def main():
    global EXPECTED_HOST
    server = Server(("127.0.0.1", FRONT_PORT), Front)
    port = server.server_address[1]
    EXPECTED_HOST = f"127.0.0.1:{port}"
    print(f"ready {port}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
