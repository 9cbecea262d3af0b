#pragma once
// Between copies the recorded disc comes out and a blank one must go in
// before the next copy starts. A front end says how that wait is made: a
// dialog, a key press on a terminal, or CDrivePollWait, which watches the
// drive itself.

#include <functional>

namespace lumivale {

class CBurner;

class CNextDiscWait {
public:
    virtual ~CNextDiscWait() = default;
    // Returns when the next disc is in (true) or the user gave up, or no disc
    // came (false: no more copies are made; the wait has said why).
    virtual bool WaitForNextDisc(CBurner& burner) = 0;
};

// Watches the drive until a disc it can record is in and ready: a blank one,
// or a rewritable one after the drive has been seen empty (the recorded disc
// left it). Gives up after `timeoutSeconds`.
class CDrivePollWait : public CNextDiscWait {
public:
    // `sleep` waits the given milliseconds (tests make it instant);
    // `onTimeout` is told when no disc came.
    CDrivePollWait(int timeoutSeconds, std::function<void(int)> sleep, std::function<void()> onTimeout);
    bool WaitForNextDisc(CBurner& burner) override;

    static constexpr int kPollMs = 1000;

private:
    int timeoutSeconds_;
    std::function<void(int)> sleep_;
    std::function<void()> onTimeout_;
};

}  // namespace lumivale
