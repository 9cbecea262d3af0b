#pragma once
// One build or burn at a time: the windows that start long work take the
// gate first and give it back when the work has ended.

namespace lumivale::gui {

class CJobGate {
public:
    // False when other work holds the gate.
    bool TryEnter() {
        if (busy_) return false;
        busy_ = true;
        return true;
    }
    void Leave() { busy_ = false; }
    bool Busy() const { return busy_; }

private:
    bool busy_ = false;  // touched on the UI thread only
};

}  // namespace lumivale::gui
