/*
 * Reads a YUV4MPEG2 stream from a file or standard input. Open parses the header's tagged tokens
 * into size, rate, colour space and interlace, and allocates frame_. Each NextPicture call then
 * takes one FRAME line and its three planes, read straight into the caller's picture when the
 * sizes match, else into frame_ and fitted.
 */
#include "mpeg2enc/y4m_reader.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace lumivale {

CY4mReader::~CY4mReader() {
    // Standard input is not owned and stays open.
    if (file_ && ownsFile_) std::fclose(file_);
}

bool CY4mReader::ReadLine(std::string& line) {
    line.clear();
    for (;;) {
        const int c = std::fgetc(file_);
        if (c == EOF) return false;
        if (c == '\n') return true;
        line += char(c);
        // Returns false on end of file, even when part of a line was read, and on lines over 4096
        // characters.
        if (line.size() > 4096) return false;  // no header is this long
    }
}

CY4mReader::OpenResult CY4mReader::Open(const std::string& path) {
    if (path == "-") {
        file_ = stdin;
        ownsFile_ = false;
    } else {
        file_ = std::fopen(path.c_str(), "rb");
        ownsFile_ = true;
        if (!file_) return OpenResult::kUnreadable;
    }
    std::string header;
    // The magic must start the line; the tokens after its 9 characters are split on whitespace.
    // Unknown tags are ignored, and a missing C tag means 4:2:0.
    if (!ReadLine(header) || header.rfind("YUV4MPEG2", 0) != 0) return OpenResult::kNotY4m420;
    std::istringstream in(header.substr(9));
    std::string token;
    std::string colour = "420";
    bool interlaceOk = true;
    while (in >> token) {
        switch (token[0]) {
            case 'W': width_ = std::atoi(token.c_str() + 1); break;
            case 'H': height_ = std::atoi(token.c_str() + 1); break;
            case 'F': std::sscanf(token.c_str() + 1, "%d:%d", &rateNum_, &rateDen_); break;
            case 'C': colour = token.substr(1); break;
            // A bare "I" or an unknown interlace letter rejects the stream.
            case 'I': interlaceOk = token.size() > 1 && std::strchr("ptbm?", token[1]); break;
            default: break;
        }
    }
    // 4:2:0 with any chroma siting; the planes are laid out the same way.
    const bool is420 = colour.rfind("420", 0) == 0 && colour.find("p1") == std::string::npos;
    if (!is420 || !interlaceOk || width_ <= 0 || height_ <= 0 || (width_ & 1) || (height_ & 1) ||
        width_ > 16384 || height_ > 16384)
        return OpenResult::kNotY4m420;
    if (!frame_.Allocate(width_, height_)) return OpenResult::kNotY4m420;
    struct stat st {};
    // Only for a regular file opened by path. For 720x480, each picture takes 518400 + 6 bytes,
    // counted after the header line and its newline; a pipe keeps -1.
    if (ownsFile_ && ::fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) {
        const int64_t pictureBytes = int64_t(frame_.totalSize) + 6;  // "FRAME\n"
        pictureCount_ = (int64_t(st.st_size) - int64_t(header.size()) - 1) / pictureBytes;
    }
    return OpenResult::kOk;
}

int CY4mReader::NextPicture(CYUV420Image& picture) {
    if (!file_) return 0;
    std::string line;
    if (!ReadLine(line)) {
        // A clean end of file returns 0 silently; a partial last line marks truncation.
        if (!line.empty()) truncated_ = true;
        return 0;
    }
    if (line.rfind("FRAME", 0) != 0) {
        truncated_ = true;
        return 0;
    }
    // Pictures already at the output size are read straight into place.
    const bool direct = picture.width == frame_.width && picture.height == frame_.height;
    CYUV420Image& target = direct ? picture : frame_;
    const size_t n = size_t(frame_.totalSize);
    // A single read covers Y, Cb and Cr, which lie back to back from Y.
    if (std::fread(target.Y, 1, n, file_) != n) {
        truncated_ = true;
        return 0;
    }
    ++picturesRead_;
    if (!direct) fitter_.Fit(picture, frame_);
    return 1;
}

}  // namespace lumivale
