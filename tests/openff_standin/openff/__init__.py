# Stand-in for the OpenFF packages, for tests only: it implements just the calls zolt's converters make.
