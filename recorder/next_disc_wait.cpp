#include "recorder/next_disc_wait.h"

#include "recorder/burner.h"
#include "recorder/cdrdrv.h"

namespace lumivale {

namespace {

bool Rewritable(int profile) { return profile == 0x12 || profile == 0x13 || profile == 0x14 || profile == 0x1A; }

}  // namespace

CDrivePollWait::CDrivePollWait(int timeoutSeconds, std::function<void(int)> sleep, std::function<void()> onTimeout)
    : timeoutSeconds_(timeoutSeconds), sleep_(std::move(sleep)), onTimeout_(std::move(onTimeout)) {}

bool CDrivePollWait::WaitForNextDisc(CBurner& burner) {
    CCDRDRV* drive = burner.Driver();
    if (!drive) return false;
    // The disc just recorded was ejected; until the drive has been seen
    // without it, a ready drive still holds that disc.
    bool emptied = false;
    const long polls = long(timeoutSeconds_) * 1000 / kPollMs;
    for (long i = 0; i <= polls; ++i) {
        if (i > 0) sleep_(kPollMs);
        if (drive->TestUnitReady() != 0) {
            emptied = true;
            continue;
        }
        // A blank disc is a new one; a rewritable one only counts once the
        // drive has been seen empty (it may be the disc just recorded).
        drive->GetCurrentProfile();
        const int profile = drive->Profile();
        if (!IsBurnableProfile(profile)) continue;
        if (drive->ReadDiscInfo() == 0 || (emptied && Rewritable(profile))) return true;
    }
    if (onTimeout_) onTimeout_();
    return false;
}

}  // namespace lumivale
