"""Application server emulator: the server side of the client protocol.

The application behaviour lives in `Application` (application.py) and knows
nothing about HTTP; httpfront.py is one front end over it.
"""

from .application import Application, Reply  # noqa: F401
