#!/usr/bin/env python3
"""TLS servers that fail in ways nginx does not, on loopback, until killed:
  handshake-cut  reads the start of the handshake and hangs up;
  body-cut       shakes hands with CERT/KEY, answers any request with a 200 and hangs
                 up in the middle of the body without a TLS close_notify. "/sized..."
                 announces a Content-Length, anything else announces none. "/clean..."
                 is the control: no length, the whole body (40960 bytes 0, 1, ... 255
                 over and over), then a proper close_notify.
  connect-proxy  an HTTP proxy that only makes CONNECT tunnels to loopback ports,
                 writing each request line it gets to LOG.
Prints "NAME PORT" for each once all listen.
Usage: tls_fault_server.py CERT KEY LOG"""
import socket
import ssl
import sys
import threading

BODY = bytes(range(256)) * 160  # 40 KB sent of 100 KB announced


def listener():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    return s


def handshake_cut(conn):
    with conn:
        conn.settimeout(5)
        try:
            conn.recv(64)
        except OSError:
            pass


def body_cut(conn, context):
    raw = conn
    try:
        raw.settimeout(5)
        tls = context.wrap_socket(raw, server_side=True)
        request = b""
        while b"\r\n\r\n" not in request:
            piece = tls.recv(4096)
            if not piece:
                return
            request += piece
        path = request.split(b" ")[1]
        head = b"HTTP/1.1 200 OK\r\nConnection: close\r\n"
        if path.startswith(b"/sized"):
            head += b"Content-Length: %d\r\n" % (len(BODY) * 5 // 2)
        tls.sendall(head + b"\r\n" + BODY)
        if path.startswith(b"/clean"):
            tls.unwrap()
            return
        # Hang up under TLS: the socket goes, no close_notify is sent.
        fd = tls.detach()
        socket.socket(fileno=fd).close()
    except (OSError, ssl.SSLError):
        pass
    finally:
        raw.close()


def pipe(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    finally:
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def connect_proxy(conn, log_path):
    with conn:
        head = b""
        while b"\r\n\r\n" not in head:
            piece = conn.recv(4096)
            if not piece:
                return
            head += piece
        line = head.split(b"\r\n", 1)[0]
        with open(log_path, "ab") as log:
            log.write(line + b"\n")
        parts = line.split(b" ")
        host, _, port = parts[1].rpartition(b":") if len(parts) == 3 else (b"", b"", b"")
        if parts[0] != b"CONNECT" or host not in (b"localhost", b"127.0.0.1") or not port.isdigit():
            conn.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        upstream = socket.create_connection(("127.0.0.1", int(port)))
        with upstream:
            conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            back = threading.Thread(target=pipe, args=(upstream, conn), daemon=True)
            back.start()
            pipe(conn, upstream)
            back.join()


def serve(sock, handler):
    while True:
        conn, _ = sock.accept()
        threading.Thread(target=handler, args=(conn,), daemon=True).start()


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    cut = listener()
    body = listener()
    proxy = listener()
    threading.Thread(target=serve, args=(cut, handshake_cut), daemon=True).start()
    threading.Thread(target=serve, args=(body, lambda c: body_cut(c, context)), daemon=True).start()
    threading.Thread(target=serve, args=(proxy, lambda c: connect_proxy(c, sys.argv[3])), daemon=True).start()
    print("handshake-cut", cut.getsockname()[1])
    print("body-cut", body.getsockname()[1])
    print("connect-proxy", proxy.getsockname()[1], flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
