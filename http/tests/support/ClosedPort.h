#pragma once
// A loopback port that refuses connections: bound but never listening, and
// held for the object's lifetime so that nobody else takes it.

class TClosedPort {
public:
    TClosedPort();
    ~TClosedPort();
    TClosedPort(const TClosedPort&) = delete;
    TClosedPort& operator=(const TClosedPort&) = delete;
    int Port() const { return FPort; }

private:
    int FSocket = -1;
    int FPort = 0;
};
