"""A server that accepts connections on 127.0.0.1 and never says a word: no
FTP greeting, no HTTP reply. Prints its port on its first line and runs until
its standard input closes (the test ends) or the time limit runs out.

usage: silent_server.py [TIME_LIMIT_SECONDS]
"""
import select
import socket
import sys
import time


def main():
    limit = float(sys.argv[1]) if len(sys.argv) > 1 else 60.0
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    held = []
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([listener, sys.stdin], [], [], 0.2)
        if sys.stdin in ready and not sys.stdin.read(1):
            break
        if listener in ready:
            connection, _ = listener.accept()
            held.append(connection)
    for connection in held:
        connection.close()
    listener.close()


if __name__ == "__main__":
    main()
