"""Channel lists served on 127.0.0.1 from a thread of the test: a redirect, a missing list, a
gzip-encoded one and one that never ends."""
import gzip
import http.server
import ssl
import subprocess
import threading

# More than zentavi-import takes (256 MiB), sent as fast as it is read.
ENDLESS_BYTES = 300 << 20


class ListServer:
    def __init__(self, lists, certificate=None):
        """lists maps a path to the text served there; over https with certificate (the paths of
        a certificate and its key)."""
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                server.requests.append((self.path, self.headers.get("User-Agent")))
                if self.path == "/moved":
                    self.send_response(302)
                    self.send_header("Location", "/list.m3u")
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                elif self.path == "/gzip.m3u":
                    body = gzip.compress(lists["/gzip.m3u"].encode())
                    self.answer(body, [("Content-Encoding", "gzip")])
                elif self.path == "/endless.m3u":
                    self.send_endless()
                elif self.path in lists:
                    self.answer(lists[self.path].encode())
                else:
                    self.send_error(404)

            def answer(self, body, headers=()):
                self.send_response(200)
                self.send_header("Content-Type", "audio/x-mpegurl")
                self.send_header("Content-Length", str(len(body)))
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)

            def send_endless(self):
                self.send_response(200)
                self.send_header("Content-Type", "audio/x-mpegurl")
                self.send_header("Connection", "close")
                self.end_headers()
                line = b"#EXTINF:-1,Filler\nhttp://198.51.100.1/filler.ts\n" * 20000
                sent = 0
                try:
                    self.wfile.write(b"#EXTM3U\n")
                    while sent < ENDLESS_BYTES:
                        self.wfile.write(line)
                        sent += len(line)
                except OSError:
                    pass  # the importer hung up, as it should

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.scheme = "http"
        if certificate:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*certificate)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
            self.scheme = "https"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "%s://127.0.0.1:%d%s" % (self.scheme, self.server.server_address[1], path)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def self_signed_certificate(folder):
    """A certificate for 127.0.0.1 that no authority signed, and its key."""
    certificate, key = folder + "/certificate.pem", folder + "/key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", certificate],
                   check=True, capture_output=True, timeout=120)
    return certificate, key
