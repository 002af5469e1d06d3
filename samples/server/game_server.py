#!/usr/bin/python3
"""The sample game's server stand-in: one WebSocket endpoint on 127.0.0.1
that answers the game's login (command 500) with message 5000 (code 0 and a
greeting) and its heartbeat (command 400) with message 4999 (state 1 and the
server time). Plain HTTP requests on the same port get the resource update:
/update/version.json names the package /update/<package>.zip with its
version and MD5. Prints its port on the first line, then serves until killed
or until its standard input closes.

Usage: game_server.py [PORT]
"""

import base64
import hashlib
import io
import json
import socket
import struct
import sys
import threading
import time
import zipfile

MAGIC = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
LOGIN, HEARTBEAT = 500, 400
ERROR_MESSAGE, HEARTBEAT_MESSAGE = 5000, 4999


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        part = conn.recv(n - len(data))
        if not part:
            raise ConnectionError("closed")
        data += part
    return data


def send_frame(conn, opcode, payload):
    head = bytes([0x80 | opcode])
    n = len(payload)
    if n < 126:
        head += bytes([n])
    elif n < 65536:
        head += bytes([126]) + struct.pack(">H", n)
    else:
        head += bytes([127]) + struct.pack(">Q", n)
    conn.sendall(head + payload)


def server_frame(packets):
    body = struct.pack(">H", len(packets))
    for message_id, data in packets:
        body += struct.pack(">HI", message_id, len(data)) + data
    return struct.pack(">I", 4 + len(body)) + body


def text(value):
    raw = value.encode("utf-8")
    return struct.pack(">H", len(raw)) + raw


def answer(packet):
    """The server frame answering one client packet, or None."""
    if len(packet) < 14:
        return None
    command = struct.unpack(">H", packet[12:14])[0]
    if command == LOGIN:
        fields, user, at = packet[14:], "player", 0
        strings = []
        while at + 2 <= len(fields) and len(strings) < 4:
            n = struct.unpack(">H", fields[at:at + 2])[0]
            strings.append(fields[at + 2:at + 2 + n].decode("utf-8", "replace"))
            at += 2 + n
        if len(strings) >= 2 and strings[1]:
            user = strings[1]
        return server_frame([(ERROR_MESSAGE, struct.pack(">h", 0) + text("welcome " + user))])
    if command == HEARTBEAT:
        return server_frame([(HEARTBEAT_MESSAGE, struct.pack(">Bi", 1, int(time.time()) & 0x7FFFFFFF))])
    return None


def update_files():
    """The version file and the package it names, built once at start."""
    package = io.BytesIO()
    with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("update_message.lua", 'return "resources of update 2"\n')
    data = package.getvalue()
    version = json.dumps({"version": "2", "package": "sample-2.zip", "md5": hashlib.md5(data).hexdigest()})
    return {"/update/version.json": version.encode(), "/update/sample-2.zip": data}


UPDATE_FILES = update_files()


def serve_http(conn, request):
    path = request.split(b" ", 2)[1].decode("latin-1") if request.count(b" ") >= 2 else ""
    body = UPDATE_FILES.get(path)
    status = "200 OK" if body is not None else "404 Not Found"
    body = body if body is not None else b""
    conn.sendall(("HTTP/1.1 %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (status, len(body))).encode()
                 + body)


def serve(conn):
    try:
        request = b""
        while b"\r\n\r\n" not in request:
            request += conn.recv(4096)
            if not request:
                return
        headers = dict(line.split(": ", 1) for line in request.decode("latin-1").split("\r\n")[1:] if ": " in line)
        if "Sec-WebSocket-Key" not in headers:
            serve_http(conn, request)
            return
        accept = base64.b64encode(hashlib.sha1((headers.get("Sec-WebSocket-Key", "") + MAGIC).encode()).digest())
        conn.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: %s\r\n\r\n" % accept.decode()).encode())
        while True:
            b0, b1 = read_exact(conn, 2)
            opcode, n = b0 & 0x0F, b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", read_exact(conn, 2))[0]
            elif n == 127:
                n = struct.unpack(">Q", read_exact(conn, 8))[0]
            mask = read_exact(conn, 4) if b1 & 0x80 else b"\0\0\0\0"
            payload = bytes(c ^ mask[i % 4] for i, c in enumerate(read_exact(conn, n)))
            if opcode == 8:
                send_frame(conn, 8, b"")
                return
            if opcode == 2:
                reply = answer(payload)
                if reply:
                    send_frame(conn, 2, reply)
    except (ConnectionError, OSError, ValueError):
        pass
    finally:
        conn.close()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", int(sys.argv[1]) if len(sys.argv) > 1 else 0))
    listener.listen(4)
    print(listener.getsockname()[1], flush=True)

    def accept_loop():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    sys.stdin.read()  # serve until the starter closes our input
    return 0


if __name__ == "__main__":
    sys.exit(main())
