#include "dvdvideo/dvd_mplex.h"
#include "dvdvideo/ps_syntax.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/diag_log.h"
#include "core/progress.h"
#include "core/ui_text.h"
#include "dvdvideo/dvd_ifo.h"
#include "dvdvideo/language_code.h"

namespace lumivale {

namespace {

// Stream offsets start at 644648/35 ticks (about 0.2 s) so that the first
// time stamps lie after the first packs' clock references.
constexpr double kInitialStreamOffset = 644648.0 / 35.0;
// The audio buffer model of a title without sound: nothing is ever put in.
constexpr int kNoAudioBufferBytes = 4096;

// Y, Cr, Cb of the default subpicture colours.
constexpr std::array<uint32_t, 16> kDefaultPalette = {
    0xDB8B3B, 0x84855D, 0x2B8080, 0xEA8080, 0x51F05A, 0xEA8080, 0x51F05A, 0xEA8080,
    0x5050A6, 0x408473, 0x7F2EB6, 0x65B567, 0xD7807F, 0x9D9C73, 0x51F05A, 0x94B96C};


std::string WithTrailingSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

}  // namespace

CDVDMplex::CDVDMplex()
    : videoOffset_(kInitialStreamOffset),
      audioOffset_(kInitialStreamOffset),
      videoModel_(232 * 1024),
      audioModel_(16384),
      palette_(kDefaultPalette) {
    packTemplate_ = kPackTemplate;
}

CDVDMplex::~CDVDMplex() {
    if (file_) std::fclose(file_);
}

int CDVDMplex::Fail(EDvdError code, const std::string& detail, const std::string& reason) {
    if (!error_) error_ = {code, detail, reason};
    Log("DVD build: %s %s %s", DvdErrorName(code), detail.c_str(), reason.c_str());
    return 0;
}

std::string CDVDMplex::VobPath(int part) const {
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", titleSet_, part);
    return folder_ + name;
}

int CDVDMplex::OpenPart(int part) {
    const std::string path = VobPath(part);
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return Fail(EDvdError::kCannotCreate, path, std::strerror(errno));
    partCount_ = part;
    partBytes_ = 0;
    return 1;
}

int CDVDMplex::ClosePart() {
    if (!file_) return 1;
    partSectors_[size_t(partCount_)] = uint32_t(partBytes_ / kSectorSize);
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok) return Fail(EDvdError::kCannotWrite, VobPath(partCount_));
    return 1;
}

int CDVDMplex::BuildFromVideoFile(int titleIndex, CDVDParams& params, std::unique_ptr<CVideo> video,
                                  std::unique_ptr<CAudio> audio, const CVideoTitlePlan& plan,
                                  std::unique_ptr<CSubTitle> subtitle, const std::string& subtitlePath) {
    video_ = std::move(video);
    audio_ = std::move(audio);
    subtitle_ = std::move(subtitle);
    videoOffset_ += params.videoDelay * 90000.0;
    audioOffset_ += params.audioDelay * 90000.0;
    if (video_) {
        params.flipVertical = plan.flipVertical ? 1 : 0;
        video_->SetFlip(params.flipVertical);
    }
    CBuildJob job;
    job.titleIndex = titleIndex;
    job.params = &params;
    job.chapters = !plan.chapters.empty() ? plan.chapters : VideoFileChapters(plan.rangeStart, plan.rangeEnd);
    job.plannedSeconds = plan.rangeEnd > plan.rangeStart ? plan.rangeEnd - plan.rangeStart : 0;
    job.wide = plan.wide;
    return RunBuild(job, subtitlePath);
}

int CDVDMplex::BuildFromSlideShow(int titleIndex, CDVDParams& params, std::unique_ptr<CVideo> video,
                                  std::unique_ptr<CAudio> audio, int totalSeconds) {
    video_ = std::move(video);
    audio_ = std::move(audio);
    CBuildJob job;
    job.titleIndex = titleIndex;
    job.params = &params;
    job.chapters = IntervalChapters(totalSeconds, 120);
    job.plannedSeconds = totalSeconds;
    return RunBuild(job, {});
}

// A tape is built like a slide show: chapters every 120 seconds of its
// planned length. A camcorder's sound may lag its pictures like a file's:
// the sync corrections apply.
int CDVDMplex::BuildFromCamcorder(int titleIndex, CDVDParams& params, std::unique_ptr<CVideo> video,
                                  std::unique_ptr<CAudio> audio, int totalSeconds) {
    videoOffset_ += params.videoDelay * 90000.0;
    audioOffset_ += params.audioDelay * 90000.0;
    return BuildFromSlideShow(titleIndex, params, std::move(video), std::move(audio), totalSeconds);
}

int CDVDMplex::RunBuild(CBuildJob& job, const std::string& subtitlePath) {
    CDVDParams& params = *job.params;
    error_ = CDvdError{};
    warnings_ = {};
    lastWrittenScr_ = -1;
    if (job.titleIndex < 0 || job.titleIndex >= kMaxTitles)
        return Fail(EDvdError::kTitleSetRange, std::to_string(job.titleIndex + 1));
    titleSet_ = job.titleIndex + 1;
    folder_ = WithTrailingSlash(params.outputFolder);
    plannedSeconds_ = job.plannedSeconds;
    titleMenu_ = params.titleMenu;

    if (!video_ || !video_->Open(params) || !video_->Start()) return Fail(EDvdError::kVideoOpenFailed);
    // Each picture is shown one picture period after it is decoded, so the
    // first picture (time 0 of the video) is on screen a period after time
    // 0 of the stream clock; the sound's time 0 belongs with it.
    audioOffset_ += video_->FramesPerSecond() == 25 ? 3600.0 : 3003.0;
    if (audio_ && !audio_->Open(0)) return Fail(EDvdError::kAudioOpenFailed);
    const AudioKind kind = audio_ ? audio_->StreamKind() : AudioKind::kNone;
    audioPackets_ = kind == AudioKind::kAc3 || kind == AudioKind::kLpcm || kind == AudioKind::kMpeg
                        ? &audio_->Packetizer()
                        : nullptr;

    // A subtitle file named like "film.de.srt" says its language; otherwise
    // the build's settings do.
    audioLanguage_ = DvdLanguageCode(params.audioLanguage);
    subpictureLanguage_ = LanguageOfFileName(subtitlePath);
    if (subpictureLanguage_.empty()) subpictureLanguage_ = DvdLanguageCode(params.subtitleLanguage);
    subtitleOpen_ = 0;
    if (subtitle_ && !subtitlePath.empty())
        subtitleOpen_ = subtitle_->Open(subtitlePath, params.tvStandard == 2 ? 1 : 0, 0) ? 1 : 0;
    if (subtitleOpen_) {
        uint32_t own[16];
        if (subtitle_->GetPalette(own)) std::copy(own, own + 16, palette_.begin());
        unitBuffer_.assign(kSubpictureUnitCapacity, 0);
    }

    if (job.wide >= 0) video_->SetWide(job.wide);
    cells_.clear();
    for (const CChapterSpan& span : job.chapters) {
        if (int(cells_.size()) >= kMaxCells) break;
        CCELL cell;
        cell.startPts = uint32_t(int64_t(span.start * 90000.0));
        cell.endPts = uint32_t(int64_t(span.end * 90000.0));
        cells_.push_back(cell);
    }
    if (cells_.empty()) cells_.push_back(CCELL{});
    currentCell_ = 0;
    audioModel_.Reset(audioPackets_ ? audioPackets_->DecoderBufferBytes() : kNoAudioBufferBytes);

    if (progress_) progress_->SetCaption(FormatText(text::kDvdBuildCaption, std::to_string(titleSet_)));
    if (!OpenPart(1)) return 0;
    const int muxed = RunMultiplexer();
    if (!ClosePart() || !muxed) {
        if (file_) {
            std::fclose(file_);
            file_ = nullptr;
        }
        return 0;
    }
    if (!RewriteNavigationPacks()) return 0;
    if (!WriteTitleSetIfo()) return 0;
    // A title set added after a gap (no VTS_01 yet) is complete in itself; the
    // folder's table of contents simply cannot list it until the gap is filled.
    CDVDIFO vmg;
    if (!vmg.WriteVideoManager(params.outputFolder)) {
        if (vmg.TitleSetCount() > 0) {
            if (!error_) error_ = vmg.Error();
            return 0;
        }
        Log("DVD build: VIDEO_TS.IFO not written: %s %s", DvdErrorName(vmg.Error().code), vmg.Error().detail.c_str());
    }
    if (TotalWarnings() > 0)
        Log("DVD build: title set %d written with %d multiplexer warnings", titleSet_, TotalWarnings());
    return 1;
}

}  // namespace lumivale
