#pragma once
// libjpeg's failures as a jump back to the caller with the library's message,
// for the JPEG reader and writer: the caller sets `jump` with setjmp and
// installs JpegErrorExit as the manager's error_exit.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace lumivale {

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

inline void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

}  // namespace lumivale
