#pragma once

// Makes X requests that a server may refuse (a shared memory segment it
// cannot attach, a context it cannot make): the default handler of X errors
// ends the process. One trap is set at a time in the process.

namespace ge {
namespace host {

class XErrorTrap {
public:
    // Waits for the display's (a Display*) earlier requests, whose errors
    // are not this trap's, then catches errors until the trap ends.
    explicit XErrorTrap(void* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits for the requests made since the trap was set; whether any failed.
    bool failed();

private:
    void* _display;
    void* _previous; // the handler set before, an XErrorHandler
};

} // namespace host
} // namespace ge
