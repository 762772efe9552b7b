"""An FTP server for the FTP client tests: serves one folder on 127.0.0.1 at
a port the system chooses, prints that port on its first line and runs until
its standard input closes (the test ends) or the time limit runs out.

usage: ftp_peer.py ROOT USER PASSWORD [TIME_LIMIT_SECONDS]
"""
import logging
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    # The tests read the port from the first line; the server's own log
    # would only be noise.
    quiet = logging.getLogger("pyftpdlib")
    quiet.addHandler(logging.NullHandler())
    quiet.setLevel(logging.ERROR)
    quiet.propagate = False
    root, user, password = sys.argv[1:4]
    limit = float(sys.argv[4]) if len(sys.argv) > 4 else 60.0
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    FTPHandler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), FTPHandler)
    server.max_cons = 16
    print(server.address[1], flush=True)

    ended = threading.Event()

    def wait_for_stdin_end():
        sys.stdin.read()
        ended.set()

    threading.Thread(target=wait_for_stdin_end, daemon=True).start()
    deadline = time.monotonic() + limit
    while not ended.is_set() and time.monotonic() < deadline:
        server.serve_forever(timeout=0.2, blocking=False)
    server.close_all()


if __name__ == "__main__":
    main()
