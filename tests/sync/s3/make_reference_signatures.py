#!/usr/bin/python3
"""Writes data/reference_signatures.json: Signature Version 4 of GET requests as botocore computes them.

Run once with Debian's python3-botocore (/usr/bin/python3 tests/sync/s3/make_reference_signatures.py); the signer's
table test compares our signer with the stored results. Each case gives the URL exactly as our client sends it
(path and query percent-encoded the way S3 wants them), a fixed request time and the credentials.
The two cases named "aws-example-*" are the published S3 examples; their signatures are checked here as well.
"""
import calendar
import datetime
import json
import os
from urllib.parse import parse_qsl, quote, urlsplit

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

EMPTY_SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
AWS_KEY, AWS_SECRET = "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
TEST_KEY, TEST_SECRET = "QMTESTACCESS", "qm/test+secret=key"


def enc(text):
    return quote(text, safe="-_.~")


def key_path(key):
    return quote(key, safe="/-_.~")


def listing(base, prefix, token=None):
    url = f"{base}/?list-type=2&prefix={enc(prefix)}"
    if token is not None:
        url += f"&continuation-token={enc(token)}"
    return url


CASES = [
    # name, url as sent, region, access key, secret key, request time, published signature or None
    ("aws-example-list-objects", "https://examplebucket.s3.amazonaws.com/?max-keys=2&prefix=J",
     "us-east-1", AWS_KEY, AWS_SECRET, "20130524T000000Z",
     "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"),
    ("aws-example-lifecycle", "https://examplebucket.s3.amazonaws.com/?lifecycle",
     "us-east-1", AWS_KEY, AWS_SECRET, "20130524T000000Z",
     "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"),
    ("listing-port-in-host", listing("http://127.0.0.1:9000/bucket", "launcher/java/"),
     "us-east-1", TEST_KEY, TEST_SECRET, "20240301T120000Z", None),
    ("listing-empty-prefix", listing("http://127.0.0.1:9000/bucket", ""),
     "us-east-1", TEST_KEY, TEST_SECRET, "20240301T120000Z", None),
    ("listing-long-prefix",
     listing("http://127.0.0.1:9000/bucket", "launcher/clients/" + "/".join(f"level-{i:02}" for i in range(40)) + "/"),
     "eu-central-1", TEST_KEY, TEST_SECRET, "20241231T235959Z", None),
    ("listing-prefix-blanks-unicode", listing("https://s3.example.org/store", "сборки/Мой сервер 1.20/"),
     "us-east-1", TEST_KEY, TEST_SECRET, "20240229T000001Z", None),
    ("listing-token-plus-slash-equals",
     listing("http://127.0.0.1:9000/bucket", "launcher/assets/5/", "a+b/c="),
     "us-east-1", TEST_KEY, TEST_SECRET, "20240301T120000Z", None),
    ("listing-https-default-port", listing("https://s3.example.org:443/bucket", "mods/"),
     "us-east-1", TEST_KEY, TEST_SECRET, "20240301T120000Z", None),
    ("listing-http-default-port", listing("http://s3.example.org:80/bucket", "mods/"),
     "us-east-1", TEST_KEY, TEST_SECRET, "20240301T120000Z", None),
    ("listing-query-out-of-order", "http://127.0.0.1:9000/bucket/?prefix=a&list-type=2",
     "us-east-1", TEST_KEY, TEST_SECRET, "20240301T120000Z", None),
    ("object-key-with-blanks", "http://127.0.0.1:9000/bucket/" + key_path("clients/main/mods/Some Mod 1.2.jar"),
     "us-east-1", TEST_KEY, TEST_SECRET, "20240301T120000Z", None),
    ("object-key-unicode", "http://127.0.0.1:9000/bucket/" + key_path("clients/главный/ресурсы/ü.png"),
     "us-east-1", TEST_KEY, TEST_SECRET, "20240301T120000Z", None),
    ("object-key-plus-equals", "https://s3.example.org/bucket/" + key_path("a+b=c/d+e==.bin"),
     "us-west-2", TEST_KEY, TEST_SECRET, "20240301T120000Z", None),
    ("object-key-parens-bang", "http://127.0.0.1:9000/bucket/" + key_path("x/(beta)!/file's.txt"),
     "us-east-1", TEST_KEY, TEST_SECRET, "20240301T120000Z", None),
    ("object-no-path", "https://s3.example.org", "us-east-1", TEST_KEY, TEST_SECRET, "20240301T120000Z", None),
]


def sign(url, region, access, secret, amz_date):
    parts = urlsplit(url)
    params = dict(parse_qsl(parts.query, keep_blank_values=True)) if parts.query else None
    request = AWSRequest(method="GET", url=f"{parts.scheme}://{parts.netloc}{parts.path or '/'}", params=params,
                         headers={"x-amz-content-sha256": EMPTY_SHA256, "x-amz-date": amz_date})
    request.context["timestamp"] = amz_date
    signer = S3SigV4Auth(Credentials(access, secret), "s3", region)
    headers = signer.headers_to_sign(request)
    canonical = signer.canonical_request(request)
    string_to_sign = signer.string_to_sign(request, canonical)
    signature = signer.signature(string_to_sign, request)
    authorization = (f"AWS4-HMAC-SHA256 Credential={signer.scope(request)}, "
                     f"SignedHeaders={signer.signed_headers(headers)}, Signature={signature}")
    return {"host": headers["host"], "canonical_request": canonical, "string_to_sign": string_to_sign,
            "signature": signature, "authorization": authorization}


def main():
    out = []
    for name, url, region, access, secret, amz_date, published in CASES:
        result = sign(url, region, access, secret, amz_date)
        if published is not None and result["signature"] != published:
            raise SystemExit(f"{name}: botocore gives {result['signature']}, the published example {published}")
        when = datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ")
        out.append({"name": name, "url": url, "region": region, "access_key": access, "secret_key": secret,
                    "request_time": amz_date, "epoch_seconds": calendar.timegm(when.timetuple()), **result})
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "reference_signatures.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(out, f, ensure_ascii=False, indent=2)
        f.write("\n")
    print(f"{len(out)} cases written to {path}")


if __name__ == "__main__":
    main()
