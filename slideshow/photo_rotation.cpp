#include "slideshow/photo_rotation.h"

#include "platform/image_reader.h"
#include "platform/jpeg_writer.h"

namespace lumivale {

std::string RotatedPhotoPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot that starts the name (".hidden") or sits in a folder name is no extension.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return (hasExtension ? path.substr(0, dot) : path) + "-r.jpg";
}

bool RotatePhoto(const std::string& path, PhotoTurn turn, std::string& rotatedPath, std::string& error) {
    RgbImage image;
    if (!ReadImageFile(path, image, &error)) return false;
    // The EXIF orientations that mean "turn right", "turn around", "turn left".
    static const int kOrientation[] = {6, 3, 8};
    ApplyOrientation(image, kOrientation[static_cast<int>(turn)]);
    const std::string target = RotatedPhotoPath(path);
    if (!WriteJpegFile(target, image, kRotatedJpegQuality, &error)) return false;
    rotatedPath = target;
    return true;
}

}  // namespace lumivale
