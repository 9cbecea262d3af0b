#pragma once
// CDVDIFO rebuilds VIDEO_TS.IFO from every title set of a VIDEO_TS folder
// (VTS_01, VTS_02, ... up to the first one missing) and refreshes all backup
// copies (.BUP). A build runs it after every title set; "fix-toc" runs it on
// a folder of existing title sets.

#include "dvdvideo/dvd_error.h"
#include <array>
#include <cstdint>
#include <string>

namespace lumivale {

class CDVDIFO {
public:
    static constexpr int kMaxTitleSets = 99;

    // Non-zero on success; 0 when no title set is found or a file cannot be
    // written (Error names it).
    int WriteVideoManager(const std::string& folder);
    // A title-set IFO that is there but damaged fails the rewrite (naming
    // it), unless damaged title sets are dropped: then the table lists the
    // title sets before it.
    void SetDropDamaged(bool drop) { dropDamaged_ = drop; }
    // Why the last call failed (the first failure is kept).
    const CDvdError& Error() const { return error_; }
    int TitleSetCount() const { return titleSetCount_; }

private:
    enum class EScan { kFound, kMissing, kDamaged };
    // Reads VTS_nn_0.IFO of title set i + 1.
    EScan ScanTitleSet(int i);
    int CopyToBackup();
    int CopyFile(const std::string& from, const std::string& to);
    int Fail(EDvdError code, const std::string& detail = {}, const std::string& reason = {});

    std::string folder_;
    int titleSetCount_ = 0;
    std::array<uint32_t, kMaxTitleSets> vtsSectors_{};
    std::array<int, kMaxTitleSets> chapterCount_{};
    std::array<std::array<uint8_t, 0x300>, kMaxTitleSets> vtsAttributes_{};
    CDvdError error_;
    bool dropDamaged_ = false;
};

}  // namespace lumivale
