/*
 * Runs one verification: VerifyPath uses stat to tell a folder from an image, opens it through
 * CFolderFileAccess or ISO_Disc, and hands it to VerifyFiles or VerifyImage. Both paths end in
 * RunFolderChecks. It first has CIfoChecker fill a DiscNavigation that every later check reads,
 * then scans the menu VOBs and each title set's VOBs through one CVobScanner. Findings collect in
 * one CFindingList per run and reach the report through Finish. An input that cannot be opened
 * ends in Unreadable, whose report carries a reason and no findings.
 */
#include "verify/dvd_verifier.h"

#include <sys/stat.h>

#include "discimage/iso_disc.h"
#include "verify/audio_timing_checker.h"
#include "verify/cell_table_checker.h"
#include "verify/folder_file_access.h"
#include "verify/ifo_checker.h"
#include "verify/image_checker.h"
#include "verify/image_file_access.h"
#include "verify/jump_checker.h"
#include "verify/nav_pack_checker.h"
#include "verify/stream_checker.h"
#include "verify/time_map_checker.h"
#include "verify/vob_scanner.h"

namespace lumivale {

namespace {

// Take appends a summary line for each run of repeats left out, so those lines reach the report
// too. The status is kFindings as soon as a single finding exists.
VerifyReport Finish(VerifyReport report, CFindingList& findings) {
    report.findings = findings.Take();
    report.status = report.findings.empty() ? EVerifyStatus::kClean : EVerifyStatus::kFindings;
    return report;
}

// Only the status and reason are set. Findings already gathered in the caller's CFindingList, for
// example by CImageChecker before it failed, are not copied into this report.
VerifyReport Unreadable(VerifyReport report, const std::string& why) {
    report.status = EVerifyStatus::kUnreadable;
    report.unreadableReason = why;
    return report;
}

}  // namespace

// The order is required: CIfoChecker fills `nav` (title sets, their title VOB names, menu VOB size
// and the parsed flag), and the jump check and every VOB scan below read it.
void CDvdVerifier::RunFolderChecks(CDvdFileAccess& files, CFindingList& findings, uint64_t& bytesRead) {
    DiscNavigation nav;
    CIfoChecker().Check(files, findings, nav);
    CJumpChecker().Check(nav, findings);
    // A folder larger than any disc is no DVD's: its VOBs are not read.
    uint64_t folderBytes = 0;
    // Every listed file counts, IFOs and BUPs included, not only the VOBs.
    for (const DvdFileEntry& e : files.Files()) folderBytes += e.bytes;
    // Returning here skips all VOB reading, so `bytesRead` is left unchanged.
    if (folderBytes > CVobScanner::kMaxDiscBytes) {
        findings.Add(EVerifyCheck::kVobFiles, "VIDEO_TS", EVerifyPlace::kFile, 0,
                     "not read: the folder's files are " + std::to_string(folderBytes) +
                         " bytes, more than a DVD holds (" + std::to_string(CVobScanner::kMaxDiscBytes) + ")",
                     "it does not fit a disc");
        return;
    }
    CVobScanner scanner;
    // Menu VOBs: their packs and navigation packs (their cell and address
    // tables are not held against them).
    std::vector<std::string> menus;
    // VIDEO_TS.VOB is scanned only when the folder has it. A title set's menu VOB is scanned only
    // when CheckTitleSetFiles found it with a nonzero size.
    if (files.Find("VIDEO_TS.VOB")) menus.push_back("VIDEO_TS.VOB");
    for (const TitleSetNavigation& ts : nav.titleSets)
        if (ts.menuVobBytes > 0) menus.push_back(ts.ifoName.substr(0, 8) + "0.VOB");
    // Each menu VOB is scanned on its own, without an audio checker, and only the navigation pack
    // check is applied to it.
    for (const std::string& menu : menus) CNavPackChecker().Check(scanner.Scan(files, {menu}, findings), findings);
    for (const TitleSetNavigation& ts : nav.titleSets) {
        if (ts.titleVobs.empty()) continue;
        // A fresh audio checker per title set keeps its state from carrying over between sets. It
        // is handed to Scan so it sees the packets during the same pass, and it reports only after
        // that pass.
        CAudioTimingChecker audio;
        const VobSetScan scan = scanner.Scan(files, ts.titleVobs, findings, &audio);
        audio.Report(findings);
        CNavPackChecker().Check(scan, findings);
        // The cell, time map and stream checks need both the parsed IFO tables and a complete
        // scan. A set whose IFO did not parse, or whose VOBs were too large to scan, gets only the
        // pack-level checks above.
        if (!ts.parsed || scan.tooLarge) continue;
        CCellTableChecker().Check(ts, scan, findings);
        CTimeMapChecker().Check(ts, scan, findings);
        CStreamChecker().Check(ts, scan, findings);
    }
    // The total is added, not assigned, and it covers every Scan call made through this scanner,
    // menus included.
    bytesRead += scanner.BytesRead();
}

VerifyReport CDvdVerifier::VerifyFiles(CDvdFileAccess& files, const std::string& input) {
    VerifyReport report;
    report.input = input;
    // A file access without VIDEO_TS.IFO is unreadable here, whereas an image that lacks it
    // becomes a finding (see VerifyImage).
    if (!files.Find("VIDEO_TS.IFO")) return Unreadable(report, "no VIDEO_TS.IFO");
    CFindingList findings;
    RunFolderChecks(files, findings, report.bytesRead);
    return Finish(report, findings);
}

VerifyReport CDvdVerifier::VerifyImage(CSectorSource& source, const std::string& input) {
    VerifyReport report;
    report.input = input;
    report.image = true;
    CFindingList findings;
    std::vector<DiscFileRecord> files;
    std::string why;
    // The image name is the text after the last '/', so "/discs/MOVIE.ISO" gives "MOVIE.ISO". With
    // no slash, the whole input is used.
    const auto slash = input.find_last_of('/');
    const std::string imageName = slash == std::string::npos ? input : input.substr(slash + 1);
    // On success, `files` holds the image's file records. On failure, only `why` reaches the
    // report.
    if (!CImageChecker().Check(source, imageName, findings, files, why)) return Unreadable(report, why);
    // The records are moved into the access and are not used here afterwards.
    CImageFileAccess access(source, std::move(files));
    // Once the image's file systems read, a missing IFO is reported as a finding with status
    // kFindings rather than as kUnreadable.
    if (!access.Find("VIDEO_TS.IFO")) {
        findings.Add(EVerifyCheck::kImage, imageName, EVerifyPlace::kFile, 0, "VIDEO_TS has no VIDEO_TS.IFO",
                     "players do not recognise the disc as a DVD-Video");
        return Finish(report, findings);
    }
    RunFolderChecks(access, findings, report.bytesRead);
    return Finish(report, findings);
}

VerifyReport CDvdVerifier::VerifyPath(const std::string& path) {
    struct stat st {};
    // Every stat failure, whatever its errno, is reported with this one reason.
    if (::stat(path.c_str(), &st) != 0) {
        VerifyReport report;
        report.input = path;
        return Unreadable(report, "no such file or folder");
    }
    // Anything that is not a directory, not just a regular file, is tried as a disc image.
    if (S_ISDIR(st.st_mode)) {
        CFolderFileAccess folder;
        if (!folder.Open(path)) {
            VerifyReport report;
            report.input = path;
            return Unreadable(report, folder.Error());
        }
        return VerifyFiles(folder, path);
    }
    ISO_Disc image;
    if (!image.Open(path)) {
        VerifyReport report;
        report.input = path;
        report.image = true;
        return Unreadable(report, image.LastError());
    }
    return VerifyImage(image, path);
}

}  // namespace lumivale
