// Slide-show projects (.qxs): the loader, the length probe and the writer
// fed back what was loaded.

#include <cstddef>
#include <cstdint>
#include <string>

#include "slideshow/slide_show_list.h"
#include "slideshow/slide_show_project.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumivale;
    const std::string path = fuzz::WriteFile("project.qxs", data, size);
    CProjectProblem error;
    int seconds = 0;
    (void)CSlideShowProject::ProbeLength(path, seconds, error);
    CSlideShowList list;
    if (CSlideShowProject::Load(path, list, nullptr, error)) {
        std::string text;
        (void)CSlideShowProject::Format(list, text, error);
        (void)list.TotalSeconds();
    }
    return 0;
}
