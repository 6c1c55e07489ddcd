#!/usr/bin/env python3
"""HTTPS file server on 127.0.0.1 for the update tests, with a plain-http twin.

usage: https_test_server.py DIR CERT KEY INFO_FILE
Writes "HTTPS_PORT PID HTTP_PORT" to INFO_FILE once listening; stops by itself after five minutes.
Over https, "/to-http/NAME" redirects to NAME on the plain-http server (which serves the same files).
"""
import http.server
import os
import ssl
import sys
import threading

root, cert, key, info = sys.argv[1:5]


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def log_message(self, *args):
        pass


class RedirectingHandler(Handler):
    def do_GET(self):
        if self.path.startswith("/to-http/"):
            self.send_response(302)
            self.send_header("Location", f"http://127.0.0.1:{plain.server_address[1]}/{self.path[len('/to-http/'):]}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()


plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), RedirectingHandler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
for s in (server, plain):
    threading.Timer(300, s.shutdown).start()
threading.Thread(target=plain.serve_forever, daemon=True).start()
with open(info + ".tmp", "w") as f:
    f.write(f"{server.server_address[1]} {os.getpid()} {plain.server_address[1]}")
os.replace(info + ".tmp", info)
server.serve_forever()
