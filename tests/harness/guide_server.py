"""A programme guide served on 127.0.0.1: an XMLTV file in the shape of the public Chinese guides
(numeric channel ids, display names, +0800 times), its times shifted to now, served plain, as
.xml.gz, and through a redirect."""
import datetime
import gzip
import http.server
import threading
import time
from xml.sax.saxutils import escape

CHINA = datetime.timezone(datetime.timedelta(hours=8))


def xmltv_time(seconds):
    return datetime.datetime.fromtimestamp(seconds, CHINA).strftime("%Y%m%d%H%M%S +0800")


def shifted_guide(channels, now=None, slot=1800, slots=8):
    """channels: (id, display name, [titles]); programme i of a channel starts at the half hour
    before now plus i slots. Returns (xml bytes, {id: [(start, stop, title)]})."""
    now = int(now or time.time())
    first = now - now % slot
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<!DOCTYPE tv SYSTEM "xmltv.dtd">',
             '<tv generator-info-name="zentavi-test" generator-info-url="http://127.0.0.1/">']
    schedule = {}
    for ident, name, _ in channels:
        lines.append('<channel id="%s"><display-name lang="zh">%s</display-name></channel>'
                     % (ident, escape(name)))
    for ident, _, titles in channels:
        schedule[ident] = []
        for i in range(slots):
            start, stop = first + i * slot, first + (i + 1) * slot
            title = titles[i % len(titles)]
            schedule[ident].append((start, stop, title))
            lines.append('<programme start="%s" stop="%s" channel="%s">'
                         '<title lang="zh">%s</title><desc lang="zh">%s简介</desc></programme>'
                         % (xmltv_time(start), xmltv_time(stop), ident, escape(title),
                            escape(title)))
    lines.append("</tv>")
    return ("\n".join(lines) + "\n").encode("utf-8"), schedule


class GuideServer:
    """Serves /e.xml, /e.xml.gz and /moved (a 302 to /e.xml.gz); requests are logged."""

    def __init__(self, xml):
        self.xml = xml
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests.append(self.path)
                if self.path == "/moved":
                    self.send_response(302)
                    self.send_header("Location", "/e.xml.gz")
                    self.end_headers()
                    return
                bodies = {"/e.xml": server.xml, "/e.xml.gz": gzip.compress(server.xml)}
                body = bodies.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.httpd.server_address[1], path)

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()
