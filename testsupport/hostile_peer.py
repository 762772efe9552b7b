"""HTTP and FTP servers that misbehave, for the transfer tests: each serves
the files of one folder on 127.0.0.1 at a port the system chooses, prints that
port on its first line, and runs until its standard input closes (the test
ends) or the time limit runs out. Requests for the file named TARGET (the
last part of its path) get the misbehaviour; other files are served well, so
a whole update can fetch its metamap first.

usage: hostile_peer.py http|ftp ROOT BEHAVIOUR TARGET [INTERVAL] [TIME_LIMIT]

BEHAVIOUR:
  silent  HTTP: never answers. FTP: never greets (every connection).
  drip    the file's bytes one at a time, INTERVAL seconds apart
  flood   64 MiB for the file, whatever its size (HTTP announces them)
  stall   half of the file, then nothing while the connection stays open
  no226   FTP: the whole file, the data connection closed, never a 226
  mute    FTP: logs in, then never answers PASV
"""
import os
import socket
import sys
import threading
import time

FLOOD_BYTES = 64 << 20
CHUNK = bytes(range(256)) * 4096  # 1 MiB


def main():
    protocol, root, behaviour, target = sys.argv[1:5]
    interval = float(sys.argv[5]) if len(sys.argv) > 5 else 0.5
    limit = float(sys.argv[6]) if len(sys.argv) > 6 else 60.0
    ended = threading.Event()
    listener = listen()
    print(listener.getsockname()[1], flush=True)

    def wait_for_stdin_end():
        sys.stdin.read()
        ended.set()

    threading.Thread(target=wait_for_stdin_end, daemon=True).start()
    peer = Peer(protocol, root, behaviour, target, interval, ended)
    listener.settimeout(0.2)
    deadline = time.monotonic() + limit
    while not ended.is_set() and time.monotonic() < deadline:
        try:
            connection, _ = listener.accept()
        except socket.timeout:
            continue
        threading.Thread(target=peer.serve, args=(connection,), daemon=True).start()
    ended.set()


def listen():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    return listener


class Peer:
    def __init__(self, protocol, root, behaviour, target, interval, ended):
        self.protocol = protocol
        self.root = root
        self.behaviour = behaviour
        self.target = target
        self.interval = interval
        self.ended = ended

    def serve(self, connection):
        try:
            with connection:
                if self.protocol == "http":
                    self.serve_http(connection)
                else:
                    self.serve_ftp(connection)
        except OSError:
            pass  # the client went away

    def hold(self):
        """Keeps a connection open, silent, until the test ends."""
        self.ended.wait()

    def content(self, path):
        name = path.replace("\\", "/").strip("/")
        full = os.path.realpath(os.path.join(self.root, name))
        if not full.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def is_target(self, path):
        return path.replace("\\", "/").rstrip("/").split("/")[-1] == self.target

    def send_body(self, sock, data):
        """Sends a file's bytes as the behaviour says; False to keep quiet after."""
        if self.behaviour == "drip":
            for i in range(len(data)):
                if self.ended.is_set():
                    return False
                sock.sendall(data[i:i + 1])
                time.sleep(self.interval)
            return True
        if self.behaviour == "flood":
            sent = 0
            while sent < FLOOD_BYTES and not self.ended.is_set():
                sock.sendall(CHUNK)
                sent += len(CHUNK)
            return True
        if self.behaviour == "stall":
            sock.sendall(data[:len(data) // 2])
            self.hold()
            return False
        sock.sendall(data)
        return True

    # --- HTTP ---

    def serve_http(self, sock):
        request = b""
        while b"\r\n\r\n" not in request and len(request) < 8192:
            got = sock.recv(1024)
            if not got:
                return
            request += got
        if self.behaviour == "silent":
            self.hold()
            return
        path = request.split(b" ")[1].decode("latin-1")
        data = self.content(path)
        if data is None:
            sock.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
            return
        if not self.is_target(path):
            sock.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(data) + data)
            return
        length = FLOOD_BYTES if self.behaviour == "flood" else len(data)
        sock.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % length)
        self.send_body(sock, data)

    # --- FTP ---

    def serve_ftp(self, control):
        if self.behaviour == "silent":
            self.hold()
            return
        say(control, "220 ready")
        data_listener = None
        for line in lines(control):
            verb, _, argument = line.partition(" ")
            verb = verb.upper()
            if verb == "USER":
                say(control, "331 password please")
            elif verb == "PASS":
                say(control, "230 logged in")
            elif verb == "TYPE":
                say(control, "200 binary")
            elif verb == "PASV":
                if self.behaviour == "mute":
                    self.hold()
                    return
                if data_listener:
                    data_listener.close()
                data_listener = listen()
                port = data_listener.getsockname()[1]
                say(control, "227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))
            elif verb == "RETR":
                if not self.retrieve(control, data_listener, argument):
                    return
            elif verb == "QUIT":
                say(control, "221 bye")
                return
            else:
                say(control, "502 not here")

    def retrieve(self, control, data_listener, path):
        """False when the control connection is to be left."""
        data = self.content(path)
        if data is None or data_listener is None:
            say(control, "550 no such file")
            return True
        data_listener.settimeout(10)
        connection, _ = data_listener.accept()
        say(control, "150 sending")
        with connection:
            if not self.is_target(path):
                connection.sendall(data)
                keep_on = True
            else:
                keep_on = self.send_body(connection, data)
        if not keep_on:
            return False
        if self.is_target(path) and self.behaviour == "no226":
            self.hold()
            return False
        say(control, "226 done")
        return True


def say(sock, text):
    sock.sendall(text.encode("latin-1") + b"\r\n")


def lines(sock):
    pending = b""
    while True:
        got = sock.recv(1024)
        if not got:
            return
        pending += got
        while b"\r\n" in pending:
            line, pending = pending.split(b"\r\n", 1)
            yield line.decode("latin-1")


if __name__ == "__main__":
    main()
