#!/usr/bin/env python3
"""A TCP proxy on loopback that stands in for a long link: each chunk is held half a
round trip in each direction, and a new connection carries no byte to the server before
one whole round trip has passed (the handshake a real link costs).

    python3 latency_proxy.py --listen PORT --target PORT --rtt MS [--log FILE]

Prints the port it listens on (useful with --listen 0), then serves until killed. With
--log, each connection appends one JSON line when it ends, times in seconds on one clock:
"opened", "first_request" (the client's first bytes came), "held" (how long those waited
for the handshake beyond the half round trip: the client asked before its connection
was ready), "last_answer" (the server's last bytes went out) and "chunks_in" (chunks
from the client; about one per request). Python 3 standard library only.
"""
import argparse
import asyncio
import json
import sys


async def forward(reader, writer, delay, not_before, came=None, went=None):
    """Copies reader to writer, each chunk due `delay` seconds after it came (and not
    before `not_before` + delay); the end of the stream is passed on the same way.
    came(time) is told of each chunk that comes, went(time) of each that goes out."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def take_in():
        try:
            while True:
                data = await reader.read(65536)
                if data and came:
                    came(loop.time())
                queue.put_nowait((max(loop.time(), not_before) + delay, data))
                if not data:
                    return
        except (ConnectionError, OSError):
            queue.put_nowait((loop.time() + delay, b''))

    async def give_out():
        try:
            while True:
                due, data = await queue.get()
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    return
                writer.write(data)
                await writer.drain()
                if went:
                    went(loop.time())
        except (ConnectionError, OSError):
            pass
        finally:
            writer.close()

    await asyncio.gather(take_in(), give_out())


async def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('--listen', type=int, default=0, help='port on 127.0.0.1 (0: a free one)')
    ap.add_argument('--target', type=int, required=True, help='port on 127.0.0.1 to pass the connections to')
    ap.add_argument('--rtt', type=float, required=True, help='round trip in milliseconds')
    ap.add_argument('--log', help='append one JSON line per connection to this file')
    args = ap.parse_args()
    half = args.rtt / 2000.0

    async def on_client(client_reader, client_writer):
        loop = asyncio.get_running_loop()
        opened = loop.time()
        try:
            server_reader, server_writer = await asyncio.open_connection('127.0.0.1', args.target)
        except OSError:
            client_writer.close()
            return
        record = {'opened': opened, 'first_request': None, 'held': 0.0, 'last_answer': None, 'chunks_in': 0}

        def came(t):
            if record['first_request'] is None:
                record['first_request'] = t
                record['held'] = max(0.0, opened + 2 * half - t)
            record['chunks_in'] += 1

        def went(t):
            record['last_answer'] = t

        await asyncio.gather(forward(client_reader, server_writer, half, opened + 2 * half, came),
                             forward(server_reader, client_writer, half, opened, None, went))
        if args.log:
            # Opened anew each time: the bench empties the file between runs.
            with open(args.log, 'a') as log:
                log.write(json.dumps(record) + '\n')

    server = await asyncio.start_server(on_client, '127.0.0.1', args.listen)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == '__main__':
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
