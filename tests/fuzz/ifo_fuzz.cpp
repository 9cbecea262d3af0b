// IFO files: the first byte says which. 0: a VIDEO_TS.IFO, read by the
// folder check and as the table of contents of a DVD given as a source.
// 1: a VTS_01_0.IFO, read by the folder check, by the table-of-contents
// rewrite (fix-toc), and as the title set of a DVD source with a VOB beside.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dvdvideo/dvd_ifo.h"
#include "dvdvideo/ifo_reader.h"
#include "media/dvd_titles.h"
#include "media/title_set.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivale;
    if (size == 0) return 0;
    const std::vector<uint8_t> ifo(data + 1, data + size);
    const std::string folder = fuzz::Folder();
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB"})
        std::remove((folder + name).c_str());
    std::string why;
    if (data[0] & 1) {
        IfoTitleSet vts;
        (void)ParseTitleSet(ifo, vts, why);
        fuzz::WriteFile("VTS_01_0.IFO", ifo.data(), ifo.size());
        static const uint8_t kPack[2048] = {0x00, 0x00, 0x01, 0xBA};
        fuzz::WriteFile("VTS_01_1.VOB", kPack, sizeof kPack);
        CDVDIFO toc;
        if (toc.WriteVideoManager(folder)) (void)CheckFolderNavigation(folder, why);
        CTitleSet titleSet;
        (void)OpenTitleSet(folder + "VTS_01_1.VOB", titleSet);
    } else {
        IfoVideoManager vmg;
        (void)ParseVideoManager(ifo, vmg, why);
        fuzz::WriteFile("VIDEO_TS.IFO", ifo.data(), ifo.size());
        (void)CheckFolderNavigation(folder, why);
        std::vector<CDvdTitle> titles;
        (void)ListDvdTitles(folder, titles, why);
    }
    return 0;
}
