#!/usr/bin/env python3
"""HTTPS file server on 127.0.0.1 for the update tests.

usage: https_test_server.py DIR CERT KEY INFO_FILE
Writes "PORT PID" to INFO_FILE once listening; stops by itself after five minutes.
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


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Timer(300, server.shutdown).start()
with open(info + ".tmp", "w") as f:
    f.write(f"{server.server_address[1]} {os.getpid()}")
os.replace(info + ".tmp", info)
server.serve_forever()
