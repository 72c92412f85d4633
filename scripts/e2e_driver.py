"""The test side of the e2e driver plugin (tests/e2e/driver): JSON requests over a local socket.

The program, started with QT_QPA_GENERIC_PLUGINS=norvale-e2e and NORVALE_E2E_SOCKET naming the
socket, connects to it and greets; each request is one line, answered by the line with its id.
"""
import json


class Failure(Exception):
    pass


class Driver:
    """One request a line, answered by the line with the same id."""

    def __init__(self, connection):
        self.connection = connection
        self.buffer = b""
        self.next_id = 1

    def answer(self, request_id, timeout=90):
        self.connection.settimeout(timeout)
        while True:
            end = self.buffer.find(b"\n")
            if end >= 0:
                line, self.buffer = self.buffer[:end], self.buffer[end + 1 :]
                message = json.loads(line)
                if message.get("id", 0) == request_id:
                    return message
                continue
            chunk = self.connection.recv(65536)
            if not chunk:
                raise Failure("the program went away")
            self.buffer += chunk

    def call(self, cmd, **fields):
        request = dict(fields, cmd=cmd, id=self.next_id)
        self.next_id += 1
        self.connection.sendall(json.dumps(request, ensure_ascii=False).encode("utf-8") + b"\n")
        answer = self.answer(request["id"], fields.get("timeout", 30000) / 1000 + 15)
        if not answer.get("ok"):
            raise Failure("%s %s failed: %s" % (cmd, fields.get("key", ""), answer.get("error", answer)))
        return answer
