#include "platform/text_renderer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace lumivale {

struct CTextRenderer::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string path;
    int ascent = 0;

    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    // Loads (and renders, when render is set) the glyph of c in one bit per pixel.
    bool Load(char32_t c, bool render) const {
        const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
        if (index == 0) return false;
        FT_Int32 flags = FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
        if (render) flags |= FT_LOAD_RENDER;
        return FT_Load_Glyph(face, index, flags) == 0;
    }
};

namespace {

std::string ResolveFace(const std::string& family) {
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern) return path;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

}  // namespace

CTextRenderer::CTextRenderer() = default;
CTextRenderer::~CTextRenderer() = default;

bool CTextRenderer::Open(const std::string& family, int cellHeight) {
    impl_.reset();
    auto impl = std::make_unique<Impl>();
    impl->path = ResolveFace(family);
    if (impl->path.empty() || cellHeight <= 0) return false;
    if (FT_Init_FreeType(&impl->library) != 0) return false;
    if (FT_New_Face(impl->library, impl->path.c_str(), 0, &impl->face) != 0) return false;
    // A cell height, as Windows fonts are asked for: ascent plus descent.
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_CELL;
    request.height = FT_Long(cellHeight) << 6;
    if (!FT_IS_SCALABLE(impl->face) || FT_Request_Size(impl->face, &request) != 0) return false;
    impl->ascent = int((impl->face->size->metrics.ascender + 32) >> 6);
    impl_ = std::move(impl);
    return true;
}

bool CTextRenderer::IsOpen() const { return impl_ != nullptr; }

const std::string& CTextRenderer::FacePath() const {
    static const std::string none;
    return impl_ ? impl_->path : none;
}

int CTextRenderer::Width(const std::u32string& text) const {
    if (!impl_) return 0;
    long width = 0;
    for (char32_t c : text)
        if (impl_->Load(c, false)) width += (impl_->face->glyph->advance.x + 32) >> 6;
    return int(width);
}

void CTextRenderer::Draw(uint32_t* surface, int width, int height, int x, int y, const std::u32string& text,
                         uint32_t rgb) const {
    if (!impl_ || !surface) return;
    long penX = x;
    const int baseline = y + impl_->ascent;
    for (char32_t c : text) {
        if (!impl_->Load(c, true)) continue;
        const FT_GlyphSlot glyph = impl_->face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            const long left = penX + glyph->bitmap_left;
            const long top = baseline - glyph->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const long py = top + long(row);
                if (py < 0 || py >= height) continue;
                const unsigned char* bits = bitmap.buffer + long(row) * bitmap.pitch;
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    const long px = left + long(col);
                    if (px < 0 || px >= width) continue;
                    if (bits[col >> 3] & (0x80 >> (col & 7))) surface[py * width + px] = rgb;
                }
            }
        }
        penX += (glyph->advance.x + 32) >> 6;
    }
}

}  // namespace lumivale
