#!/usr/bin/python3
"""The Connect Four game's server on 127.0.0.1, HTTP and WebSocket on one port. Prints its port on the first line, then
serves until its standard input closes.   server.py [--drop-after N]

HTTP  GET /rooms         {"rooms": [{"id", "name", "players", "open"}]}
      GET /leaderboard   {"leaders": [{"name", "wins", "losses"}]}, wins first
WS    /play?room=R&name=N   the game, JSON text messages:
      client: {"t":"hello","room","name","game"}  {"t":"move","col":0..6}
      server: {"t":"state","game","room","you","board","moves":[[who,col,row]],"turn","over"}
              {"t":"move","by":"you"|"bot","col","row"}  {"t":"chat","from","text"}  {"t":"over","winner"}  {"t":"error","text"}
--drop-after N: the connection is cut (no close frame) once a game, when the player's Nth move arrives; the move and the
bot's answer are applied, so a client that says hello again with its game id gets the state with both."""
import argparse, asyncio, base64, hashlib, json, struct, sys, urllib.parse

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
ROWS, COLS = 6, 7
ROOMS = [{"id": "r1", "name": "Red room", "players": 0, "open": True},
         {"id": "r2", "name": "Yellow room", "players": 1, "open": True},
         {"id": "r3", "name": "Night owls", "players": 0, "open": True},
         {"id": "r4", "name": "Full house", "players": 2, "open": False}]
LEADERS = {"ada": [3, 1], "bot": [5, 2], "grace": [1, 4]}
BOT_LINES = ["Nice opening.", "Hmm, let me think...", "Your turn!", "I like the middle.", "Careful now.",
             "That was close.", "Is that your best move?", "I have a plan.", "Ha!", "Still here?"]
GAMES, DROPPED = {}, set()
ARGS = None


def drop(board, col, who):
    if not (isinstance(col, int) and 0 <= col < COLS): return None
    for r in range(ROWS):
        if board[r][col] == 0:
            board[r][col] = who
            return r
    return None


def winner(board):
    for r in range(ROWS):
        for c in range(COLS):
            p = board[r][c]
            if not p: continue
            for dr, dc in ((0, 1), (1, 0), (1, 1), (1, -1)):
                if all(0 <= r + k * dr < ROWS and 0 <= c + k * dc < COLS and board[r + k * dr][c + k * dc] == p
                       for k in range(4)):
                    return p
    return 3 if all(board[ROWS - 1][c] for c in range(COLS)) else 0


def bot_col(board):
    """win, else block, else the free column nearest the middle that hands the player no win (repeatable)"""
    order = [3, 2, 4, 1, 5, 0, 6]
    for who in (2, 1):
        for c in order:
            b = [row[:] for row in board]
            if drop(b, c, who) is not None and winner(b) == who: return c
    for c in order:
        b = [row[:] for row in board]
        r = drop(b, c, 2)
        if r is None: continue
        if r + 1 < ROWS:
            b2 = [row[:] for row in b]
            if drop(b2, c, 1) is not None and winner(b2) == 1: continue
        return c
    for c in order:
        if board[ROWS - 1][c] == 0: return c
    return None


def state_msg(g):
    return {"t": "state", "game": g["id"], "room": g["room"], "you": g["name"], "board": g["board"], "moves": g["moves"],
            "turn": "you" if not g["over"] else None, "over": g["over"]}


def finish(g, w):
    g["over"] = {1: "you", 2: "bot", 3: "draw"}[w]
    rec = LEADERS.setdefault(g["name"], [0, 0])
    if w == 1: rec[0] += 1
    elif w == 2: rec[1] += 1
    return {"t": "over", "winner": g["over"]}


async def read_message(reader, writer):
    """a whole text message (fragments joined); pings answered; None on close"""
    parts = []
    while True:
        h = await reader.readexactly(2)
        fin, op, n = h[0] & 0x80, h[0] & 0x0F, h[1] & 0x7F
        if n == 126: n = struct.unpack(">H", await reader.readexactly(2))[0]
        elif n == 127: n = struct.unpack(">Q", await reader.readexactly(8))[0]
        key = await reader.readexactly(4) if h[1] & 0x80 else b"\0\0\0\0"
        data = bytes(b ^ key[i & 3] for i, b in enumerate(await reader.readexactly(n)))
        if op == 9: send_frame(writer, 10, data); continue
        if op == 10: continue
        if op == 8:
            send_frame(writer, 8, data[:2] or struct.pack(">H", 1000)); await writer.drain()
            return None
        parts.append(data)
        if fin: return b"".join(parts).decode("utf-8", "replace")


def send_frame(writer, op, data):
    n = len(data)
    head = bytes([0x80 | op])
    if n < 126: head += bytes([n])
    elif n < 65536: head += bytes([126]) + struct.pack(">H", n)
    else: head += bytes([127]) + struct.pack(">Q", n)
    writer.write(head + data)


async def send_json(writer, obj):
    send_frame(writer, 1, json.dumps(obj, separators=(",", ":")).encode())
    await writer.drain()


async def ws_play(reader, writer, q):
    g = None
    while True:
        raw = await read_message(reader, writer)
        if raw is None: break
        try:
            m = json.loads(raw)
            if not isinstance(m, dict): raise ValueError("not an object")
        except ValueError as e:
            await send_json(writer, {"t": "error", "text": f"bad message: {e}"}); continue
        t = m.get("t")
        if t == "hello":
            gid = m.get("game")
            if gid and gid in GAMES:
                g = GAMES[gid]
                await send_json(writer, state_msg(g))
                await send_json(writer, {"t": "chat", "from": "server", "text": f"Welcome back, {g['name']}. Game {gid} resumed."})
            else:
                gid = "g%d" % (len(GAMES) + 1)
                g = GAMES[gid] = {"id": gid, "room": m.get("room") or q.get("room", "r1"),
                                  "name": str(m.get("name") or q.get("name", "anon"))[:20], "board": [[0] * COLS for _ in range(ROWS)],
                                  "moves": [], "over": None, "pmoves": 0}
                await send_json(writer, state_msg(g))
                await send_json(writer, {"t": "chat", "from": "server", "text": f"{g['name']} joined {g['room']}. You play red and start."})
                await send_json(writer, {"t": "chat", "from": "bot", "text": "Good luck!"})
        elif t == "move" and g:
            if g["over"]:
                await send_json(writer, {"t": "error", "text": "the game is over"}); continue
            col = m.get("col")
            r = drop(g["board"], col, 1)
            if r is None:
                await send_json(writer, {"t": "error", "text": f"column {col!r} is full or not a column"}); continue
            g["moves"].append(["you", col, r]); g["pmoves"] += 1
            out = [{"t": "move", "by": "you", "col": col, "row": r}]
            w = winner(g["board"])
            if w: out.append(finish(g, w))
            else:
                c = bot_col(g["board"]); br = drop(g["board"], c, 2)
                g["moves"].append(["bot", c, br])
                out.append({"t": "chat", "from": "bot", "text": BOT_LINES[(len(g["moves"]) // 2) % len(BOT_LINES)]})
                out.append({"t": "move", "by": "bot", "col": c, "row": br})
                w = winner(g["board"])
                if w: out.append(finish(g, w))
            if ARGS.drop_after and g["pmoves"] == ARGS.drop_after and g["id"] not in DROPPED:
                DROPPED.add(g["id"])
                writer.transport.abort()  # a reset, no close frame
                return
            await asyncio.sleep(0.05)
            await send_json(writer, out[0])
            for o in out[1:]:
                await asyncio.sleep(0.25)  # the bot "thinks": its disc falls after the player's
                await send_json(writer, o)
        else:
            await send_json(writer, {"t": "error", "text": f"unknown message type {t!r}"})


async def http(writer, path):
    status, body = 200, None
    if path == "/rooms":
        body = {"rooms": ROOMS}
    elif path == "/leaderboard":
        body = {"leaders": [{"name": n, "wins": w, "losses": l}
                            for n, (w, l) in sorted(LEADERS.items(), key=lambda i: (-i[1][0], i[0]))]}
    else:
        status, body = 404, {"error": "not found: " + path}
    body = json.dumps(body).encode()
    reason = {200: "OK", 404: "Not Found"}[status]
    writer.write(f"HTTP/1.1 {status} {reason}\r\nContent-Type: application/json\r\nContent-Length: {len(body)}\r\n"
                 "Connection: close\r\n\r\n".encode() + body)
    await writer.drain()


async def handle(reader, writer):
    try:
        head = await reader.readuntil(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        target = lines[0].split(" ")[1]
        hdr = {k.strip().lower(): v.strip() for k, v in (l.split(":", 1) for l in lines[1:] if ":" in l)}
        u = urllib.parse.urlsplit(target)
        q = dict(urllib.parse.parse_qsl(u.query))
        if hdr.get("upgrade", "").lower() == "websocket" and u.path == "/play":
            acc = base64.b64encode(hashlib.sha1((hdr["sec-websocket-key"] + GUID).encode()).digest()).decode()
            writer.write(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          f"Sec-WebSocket-Accept: {acc}\r\n\r\n").encode())
            await writer.drain()
            await ws_play(reader, writer, q)
        else:
            await http(writer, u.path)
    except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError, IndexError, KeyError):
        pass
    finally:
        writer.close()


async def main():
    srv = await asyncio.start_server(handle, "127.0.0.1", 0)
    print(srv.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--drop-after", type=int, default=0)
    ARGS = ap.parse_args()
    asyncio.run(main())
