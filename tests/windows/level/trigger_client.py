#!/usr/bin/env python3
"""A trigger client: connects to the timelapse panel's trigger server on the loopback address,
sends the stream given on the command line and closes the connection."""
import socket
import sys

port, stream = int(sys.argv[1]), sys.argv[2]
with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
    s.sendall(stream.encode("latin-1"))
