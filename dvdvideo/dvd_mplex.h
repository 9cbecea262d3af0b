#pragma once
// CDVDMplex turns one video source (with its audio and an optional subtitle
// track) into one DVD-Video title set: it lays out the chapters, multiplexes
// the streams into VTS_nn_k.VOB program-stream files with a navigation pack
// at the start of every group of pictures, rewrites the navigation packs once
// their forward pointers are known, and writes VTS_nn_0.IFO/BUP and then
// VIDEO_TS.IFO/BUP for every title set in the folder.
//
// One object serves one build call. The caller constructs the sources; the
// driver opens them (CVideo::Open/Start, CAudio::Open) and owns them.

#include "dvdvideo/dvd_error.h"
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/audio.h"
#include "core/dvd_params.h"
#include "core/sub_title.h"
#include "core/video.h"
#include "dvdvideo/cell.h"
#include "dvdvideo/chapter_plan.h"
#include "dvdvideo/mux_buffer.h"
#include "dvdvideo/picture_scanner.h"
#include "dvdvideo/nav_pack_store.h"
#include "dvdvideo/vobu.h"

namespace lumivale {

class CProgress;

class CDVDMplex {
public:
    // The multiplexer's internal warnings; the pack is written regardless.
    enum Warning : int {
        kWarnScrOrder = 0,  // "Error 1173!": SCR not increasing
        kWarnTooEarly = 1,  // "TOO EARLY!": video more than 1 s ahead of the SCR
        kWarnWrongDts = 2,  // "Wrong DTS!": a DTS did not survive its encoding
        kWarningKinds = 3,
    };

    static constexpr int kMaxVobParts = 9;
    static constexpr int64_t kDefaultSplitBytes = 1070596096;  // 522 752 sectors
    static constexpr int kMaxNavPacks = 40960;

    CDVDMplex();
    ~CDVDMplex();
    CDVDMplex(const CDVDMplex&) = delete;
    CDVDMplex& operator=(const CDVDMplex&) = delete;

    // A video file as title set titleIndex + 1, as `plan` says (its range,
    // chapters, aspect and flip). subtitle (may be null) is opened on
    // subtitlePath.
    int BuildFromVideoFile(int titleIndex, CDVDParams& params, std::unique_ptr<CVideo> video,
                           std::unique_ptr<CAudio> audio, const CVideoTitlePlan& plan,
                           std::unique_ptr<CSubTitle> subtitle = nullptr, const std::string& subtitlePath = {});
    // A photo slide show of totalSeconds as title set titleIndex + 1.
    int BuildFromSlideShow(int titleIndex, CDVDParams& params, std::unique_ptr<CVideo> video,
                           std::unique_ptr<CAudio> audio, int totalSeconds);
    // A camcorder recording (planned as totalSeconds) as title set titleIndex + 1.
    int BuildFromCamcorder(int titleIndex, CDVDParams& params, std::unique_ptr<CVideo> video,
                           std::unique_ptr<CAudio> audio, int totalSeconds);

    // Progress and cancellation of the build (may be null).
    void SetProgress(CProgress* progress) { progress_ = progress; }
    // Size at which a VOB part is closed and the next begun. Tests lower it to
    // exercise splitting without writing a gigabyte.
    void SetPartSplitBytes(int64_t bytes) { splitBytes_ = bytes > 0 ? bytes : kDefaultSplitBytes; }

    // The message of the last failure (empty after success).
    // Why the last call failed (the first failure is kept).
    const CDvdError& Error() const { return error_; }
    int WarningCount(int kind) const { return kind >= 0 && kind < kWarningKinds ? warnings_[kind] : 0; }
    int TotalWarnings() const { return warnings_[0] + warnings_[1] + warnings_[2]; }

    // What the last build wrote.
    int CellCount() const { return int(cells_.size()); }
    const CCELL& Cell(int i) const { return cells_[size_t(i)]; }
    int NavPackCount() const { return navPacks_.Count(); }
    int PartCount() const { return partCount_; }
    uint32_t SectorCount() const { return sectorCounter_; }

private:
    struct CBuildJob {
        int titleIndex = 0;
        CDVDParams* params = nullptr;
        std::vector<CChapterSpan> chapters;
        int plannedSeconds = 0;
        int wide = -1;  // set on the video once it is open; -1 leaves it
    };

    // The shared build sequence after the sources are in place.
    int RunBuild(CBuildJob& job, const std::string& subtitlePath);
    int Fail(EDvdError code, const std::string& detail = {}, const std::string& reason = {});
    std::string VobPath(int part) const;
    int OpenPart(int part);
    int ClosePart();

    // The program-stream loop and its packets (dvd_mplex_loop.cpp).
    int RunMultiplexer();
    int WritePack();
    int ClosePack(int used);
    int PrefetchVideo();
    int WriteVideoPacket();
    int WriteAudioPacket(int maxPayload = kSectorSize);
    int AudioPayloadRoom(uint32_t now);
    uint32_t AudioDueTime();
    int WaitForAudioRoom();
    int FinishAudio(uint32_t picturesEnd);
    int CompleteAudioFrame();
    void NoteAudioPacket(const uint8_t* payload, int n, int headerBytes, uint32_t pts);
    int WriteSubpictureUnits(uint32_t dts);
    void Warn(int kind, const char* detail);
    uint32_t VideoTime(uint32_t t) const;
    uint32_t AudioTime(uint32_t t) const;
    void ReportProgress();

    // Navigation packs (dvd_mplex_nav.cpp).
    int StartVobu();
    void BuildNavigationPack();
    void NoteVideoPacket(const uint8_t* payload, int n);
    void NoteEndedPictures(uint32_t sector);
    void FinishTitle();
    // VOBU_SRI of pack `index` of `cell`; `starts` holds every pack's
    // VOBU_S_PTM.
    void PutSearchPointers(const CCELL& cell, int index, CVOBU& nav, const std::vector<uint32_t>& starts) const;
    int RewriteNavigationPacks();

    // VTS_nn_0.IFO and its backup (dvd_mplex_ifo.cpp).
    int WriteTitleSetIfo();

    // Stream offsets and clocks.
    double videoOffset_;
    double audioOffset_;
    double scr_ = 0.0;
    double scrBase_ = 0.0;
    int64_t lastWrittenScr_ = -1;
    int firstVideo_ = 1;
    int firstAudio_ = 1;
    int firstSubpicture_ = 1;
    int newVobuPending_ = 1;
    int audioSyncPending_ = 0;
    int subpictureSyncPending_ = 0;
    int audioEnded_ = 0;
    std::array<uint8_t, 2048> pack_{};
    std::array<uint8_t, 38> packTemplate_{};
    uint32_t sectorCounter_ = 0;
    uint32_t currentPts_ = 0;
    uint32_t firstVobuPts_ = 0;
    int framesPerSecond_ = 30;

    std::unique_ptr<CVideo> video_;
    std::unique_ptr<CAudio> audio_;
    std::unique_ptr<CSubTitle> subtitle_;
    int subtitleOpen_ = 0;
    // ISO 639-1 codes of the sound and the subtitles for the IFO (or empty).
    std::string audioLanguage_;
    std::string subpictureLanguage_;
    // The packetizer of the sound, when the title has sound.
    const CAudioPacketizer* audioPackets_ = nullptr;
    std::vector<uint8_t> unitBuffer_;
    CMuxBuffer videoModel_;
    CMuxBuffer audioModel_;

    // The first video payload of a VOBU, read before its navigation pack.
    std::array<uint8_t, kSectorSize> prefetch_{};
    int prefetched_ = 0;
    uint32_t prefetchDts_ = 0;
    uint32_t prefetchPts_ = 0;

    // Where pictures end, for the reference-picture addresses of each VOBU.
    CPictureScanner pictures_;
    std::vector<CPictureScanner::CEnded> endedPictures_;
    uint32_t lastVideoSector_ = 0;
    int refVobu_ = -1;
    int refCount_ = 0;

    CNavPackStore navPacks_;
    // The title's end, set when it is complete and written into every pack.
    uint32_t titleEndPts_ = 0;
    std::vector<CCELL> cells_;
    int currentCell_ = 0;
    std::array<uint32_t, 16> palette_{};

    // Output files.
    std::string folder_;
    int titleSet_ = 1;
    int partCount_ = 0;
    FILE* file_ = nullptr;
    int64_t partBytes_ = 0;
    std::array<uint32_t, kMaxVobParts + 1> partSectors_{};
    int64_t splitBytes_ = kDefaultSplitBytes;

    int titleMenu_ = 0;
    CProgress* progress_ = nullptr;
    int plannedSeconds_ = 0;
    bool cancelled_ = false;
    CDvdError error_;
    std::array<int, kWarningKinds> warnings_{};
};

}  // namespace lumivale
