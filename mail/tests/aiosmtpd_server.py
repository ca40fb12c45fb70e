#!/usr/bin/python3
# A loopback SMTP server of the aiosmtpd package for the tests: STARTTLS is
# required before AUTH (LOGIN with one user), one message is taken and
# written to a file, then the server ends (after 20 s at the latest).
#
# aiosmtpd_server.py CERT KEY PORT READY_FILE MESSAGE_FILE USER PASSWORD
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

cert, key, port, ready_file, message_file, user, password = sys.argv[1:8]
taken = threading.Event()

# LOGIN asks with the prompts most servers use (the package's own differ).
SMTP.AuthLoginUsernameChallenge = "Username:"
SMTP.AuthLoginPasswordChallenge = "Password:"


class Handler:
    async def handle_DATA(self, server, session, envelope):
        with open(message_file, "wb") as f:
            f.write(envelope.original_content)
        taken.set()
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
          and auth_data.password == password.encode())
    return AuthResult(success=ok)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
controller = Controller(Handler(), hostname="127.0.0.1", port=int(port), tls_context=context,
                        require_starttls=True, auth_required=True, auth_require_tls=True,
                        authenticator=authenticator)
controller.start()
with open(ready_file, "w") as f:
    f.write("ready\n")
taken.wait(20)
controller.stop()
