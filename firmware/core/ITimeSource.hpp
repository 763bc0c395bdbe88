#pragma once
// Source of the current device time for parts that stamp what they record
// (the logs). The device clock provides it; without one, records carry no
// time.

class ITimeSource {
public:
    virtual ~ITimeSource() = default;
    // The current time as a day count (days since 1899-12-30, time of day as
    // fraction). Called from every firmware thread.
    virtual double GetNow() = 0;
};
