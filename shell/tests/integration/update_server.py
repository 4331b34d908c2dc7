#!/usr/bin/python3
"""A small HTTPS server for the update tests.

Usage: update_server.py ROOT CERT KEY PORT_FILE REQUEST_LOG [PORT]
Serves the files of ROOT; a request for PATH whose file "PATH.status" exists is answered with that
status and no body; one whose file "PATH.truncate" exists announces the whole file but sends half
of it and drops the connection. Every request is logged as "PATH ACCEPT" to REQUEST_LOG. The server
listens on PORT (default: any free port) and writes the port to PORT_FILE once it listens.
"""
import http.server
import os
import ssl
import sys

root, cert, key, port_file, request_log = sys.argv[1:6]
port = int(sys.argv[6]) if len(sys.argv) > 6 else 0


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?", 1)[0]
        with open(request_log, "a", encoding="utf-8") as log:
            log.write(f"{path} {self.headers.get('Accept', '')}\n")
        file = os.path.join(root, path.lstrip("/"))
        if os.path.exists(file + ".status"):
            self.send_response(int(open(file + ".status").read()))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not os.path.isfile(file):
            self.send_error(404)
            return
        body = open(file, "rb").read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if os.path.exists(file + ".truncate"):
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file, "w", encoding="utf-8") as out:
    out.write(f"{server.server_address[1]}\n")
server.serve_forever()
