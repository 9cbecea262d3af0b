#pragma once
// Pictures for the image tests, made at test time with ffmpeg.

#include <string>

#include "tests/common/test_util.h"

namespace lumivale::test {

// Runs ffmpeg quietly with the given arguments; true when it succeeded.
inline bool Ffmpeg(const std::string& args) {
    return Run("ffmpeg -v error -nostdin -y " + args).status == 0;
}

// One frame of a lavfi source (e.g. "testsrc2=size=64x48") written to `path`.
inline bool MakePicture(const std::string& source, const std::string& path, const std::string& extra = "") {
    return Ffmpeg("-f lavfi -i " + Quote(source) + " -frames:v 1 " + extra + " " + Quote(path));
}

}  // namespace lumivale::test
