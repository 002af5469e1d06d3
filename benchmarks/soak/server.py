#!/usr/bin/python3
"""The soak game's servers on 127.0.0.1, one port for both: HTTP GET
/lobby/N answers the lobby of game N as JSON (1,200 tables and 20 chat lines), and a
WebSocket at /game/N plays game N. The client sends "move K"; the server
answers {"t": "moved"}, the opponent's {"t": "opp"} and a {"t": "chat"} line.
On a game's first socket the server drops the connection (no close frame) when
move 3 arrives, unanswered; the client resumes on a new socket at
/game/N/resume and sends move 3 again. After move 8 the server says
{"t": "over"} and closes the socket as the protocol says. The game's own
client speaks the binary protocol on the same path instead: each heartbeat
(command 400) is a move, answered with message 4999 (state 1 and the move's
column as the time; state 2 after the last move, and the client closes),
and its reconnect to the same path is the resumed socket. With the argument "keep" it never drops a
connection. Prints its port on the first line, then
serves until its standard input closes.
"""

import base64
import hashlib
import json
import socket
import struct
import sys
import threading

MAGIC = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
MOVES = 8
DROP_AT = 3
KEEP = len(sys.argv) > 1 and sys.argv[1] == "keep"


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


def send_json(conn, value):
    send_frame(conn, 1, json.dumps(value).encode())


def lobby(game):
    """A lobby of about 100 KB: the open tables, and the chat's last lines."""
    tables = [{"id": game * 10000 + i, "name": "table %d" % i, "players": ["p%d" % (game + i), "p%d" % (i * 7)],
               "rating": 1200 + (game * 37 + i * 11) % 400} for i in range(1200)]
    chat = [{"who": "p%d" % ((game + i) % 17), "text": "line %d of game %d: good luck" % (i, game)}
            for i in range(20)]
    return json.dumps({"game": game, "tables": tables, "chat": chat}).encode()


def serve_http(conn, path):
    parts = path.strip("/").split("/")
    if len(parts) == 2 and parts[0] == "lobby" and parts[1].isdigit():
        status, body = "200 OK", lobby(int(parts[1]))
    else:
        status, body = "404 Not Found", b""
    conn.sendall(("HTTP/1.1 %s\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                  % (status, len(body))).encode() + body)


HEARTBEAT, HEARTBEAT_MESSAGE = 400, 4999
connections = {}
lock = threading.Lock()


def server_frame(packets):
    body = struct.pack(">H", len(packets))
    for message_id, data in packets:
        body += struct.pack(">HI", message_id, len(data)) + data
    return struct.pack(">I", 4 + len(body)) + body


def play(conn, game, resumed):
    with lock:
        connections[game] = connections.get(game, 0) + 1
        resumed = resumed or connections[game] > 1
    binary_moves = 0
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
            send_frame(conn, 8, payload[:2])
            return
        if opcode == 2 and len(payload) >= 14 and struct.unpack(">H", payload[12:14])[0] == HEARTBEAT:
            binary_moves += 1
            move = binary_moves + (DROP_AT - 1 if resumed and not KEEP else 0)
            if move == DROP_AT and not resumed and not KEEP:
                conn.shutdown(socket.SHUT_RDWR)
                return
            state = 2 if move == MOVES else 1
            send_frame(conn, 2, server_frame([(HEARTBEAT_MESSAGE, struct.pack(">Bi", state, (game + move) % 7))]))
            continue
        if opcode != 1 or not payload.startswith(b"move "):
            continue
        move = int(payload[5:])
        if move == DROP_AT and not resumed and not KEEP:
            conn.shutdown(socket.SHUT_RDWR)
            return
        send_json(conn, {"t": "moved", "k": move, "col": (game + move) % 7})
        send_json(conn, {"t": "opp", "k": move, "col": (game * 3 + move) % 7})
        send_json(conn, {"t": "chat", "who": "p%d" % (game % 17), "text": "move %d of game %d, nice" % (move, game)})
        if move == MOVES:
            send_json(conn, {"t": "over", "winner": game % 2})
            send_frame(conn, 8, struct.pack(">H", 1000))


def serve(conn):
    try:
        request = b""
        while b"\r\n\r\n" not in request:
            part = conn.recv(4096)
            if not part:
                return
            request += part
        lines = request.decode("latin-1").split("\r\n")
        path = lines[0].split(" ")[1] if lines[0].count(" ") >= 2 else ""
        headers = dict(line.split(": ", 1) for line in lines[1:] if ": " in line)
        if "Sec-WebSocket-Key" not in headers:
            serve_http(conn, path)
            return
        parts = path.strip("/").split("/")
        if len(parts) < 2 or parts[0] != "game" or not parts[1].isdigit():
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
            return
        accept = base64.b64encode(hashlib.sha1((headers["Sec-WebSocket-Key"] + MAGIC).encode()).digest())
        conn.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: %s\r\n\r\n" % accept.decode()).encode())
        play(conn, int(parts[1]), parts[2:] == ["resume"])
    except (ConnectionError, OSError, ValueError):
        pass
    finally:
        conn.close()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)

    def accept_loop():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    sys.stdin.read()
    return 0


if __name__ == "__main__":
    sys.exit(main())
