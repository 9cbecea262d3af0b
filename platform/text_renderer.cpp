/*
 * Rasterises text one bit per pixel with FreeType, using fontconfig both to turn the requested
 * family into a font file and to find fallback fonts for characters the main face lacks. Open
 * builds an Impl holding the library, the primary face and its rounded ascent, and installs it
 * only when everything succeeded. Width and Draw pass each character through Load, which asks
 * FaceFor which face has it. FaceFor remembers its answer per character in faceOf and opens each
 * fallback file only once, keyed by "file#index", so faces and facePaths only grow and stay
 * parallel.
 */
#include "platform/text_renderer.h"

#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace lumivale {

namespace {

// The font file fontconfig finds for `family`, or empty.
std::string ResolveFace(const std::string& family) {
    std::string path;
    // When fontconfig cannot start, the empty path makes Open fail.
    if (!FcInit()) return path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern) return path;
    // These two substitutions fill in the configured and default properties, so FcFontMatch can
    // return the closest installed font rather than nothing.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* file = nullptr;
        // The file string belongs to match, so it is copied into path before match is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

}  // namespace

struct CTextRenderer::Impl {
    FT_Library library = nullptr;
    // The face asked for first; faces found for the characters it lacks
    // after it, each at the same cell height.
    std::vector<FT_Face> faces;
    // Holds the "file#index" key of faces[k] at the same position k; the primary face is stored as
    // its path plus "#0".
    std::vector<std::string> facePaths;
    std::string family;
    int cellHeight = 0;
    std::string path;
    // The primary face's ascender in whole pixels; Draw places the baseline this far below the
    // requested y.
    int ascent = 0;
    // fontconfig's fonts for the family, best first (read once, when a
    // character is first missing), and the face chosen per character (-1:
    // none has it).
    FcFontSet* candidates = nullptr;
    bool candidatesRead = false;
    std::unordered_map<char32_t, int> faceOf;

    // Faces are released before the library they were created from.
    ~Impl() {
        if (candidates) FcFontSetDestroy(candidates);
        for (FT_Face face : faces) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    // A face of `file` sized to the cell height, or null.
    FT_Face OpenFace(const char* file, int index) const {
        FT_Face face = nullptr;
        // Any FreeType error, such as an unreadable file or a bad face index, yields null.
        if (FT_New_Face(library, file, index, &face) != 0) return nullptr;
        // A cell height, as Windows fonts are asked for: ascent plus descent.
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_CELL;
        // FreeType takes the height in 26.6 fixed point, so a 20-pixel cell is requested as 20 <<
        // 6 = 1280. Bitmap-only faces are refused.
        request.height = FT_Long(cellHeight) << 6;
        if (!FT_IS_SCALABLE(face) || FT_Request_Size(face, &request) != 0) {
            FT_Done_Face(face);
            return nullptr;
        }
        return face;
    }

    // The face that draws c: the first one, else the best font fontconfig
    // knows for the family whose character set holds c.
    int FaceFor(char32_t c) {
        // FreeType reports glyph index 0 for a character the face lacks, so any nonzero index
        // means the primary face draws it.
        if (FT_Get_Char_Index(faces.front(), FT_ULong(c)) != 0) return 0;
        // Control characters are never looked up in fallback fonts, and neither are they cached.
        if (c < 0x20) return -1;
        const auto known = faceOf.find(c);
        if (known != faceOf.end()) return known->second;
        int chosen = -1;
        // The sorted list is built at most once; when parsing or sorting fails, candidates stays
        // null and each later missing character is cached as -1.
        if (!candidatesRead) {
            candidatesRead = true;
            if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()))) {
                FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
                FcDefaultSubstitute(pattern);
                FcResult result = FcResultNoMatch;
                candidates = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
                FcPatternDestroy(pattern);
            }
        }
        for (int i = 0; candidates && i < candidates->nfont && chosen < 0; ++i) {
            FcPattern* font = candidates->fonts[i];
            FcCharSet* chars = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, c) ||
                FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
                continue;
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            // Reuses a face that is already open for the same file and face index, including the
            // primary face, instead of opening it a second time.
            const std::string key = std::string(reinterpret_cast<const char*>(file)) + "#" + std::to_string(index);
            for (size_t k = 0; k < facePaths.size() && chosen < 0; ++k)
                if (facePaths[k] == key) chosen = int(k);
            if (chosen >= 0) break;
            // A candidate that fails to open is passed over and the search goes on with the next
            // one.
            if (FT_Face face = OpenFace(reinterpret_cast<const char*>(file), index)) {
                faces.push_back(face);
                facePaths.push_back(key);
                chosen = int(faces.size()) - 1;
            }
        }
        // Misses are cached as -1 too, so a character no font has is not searched for again.
        faceOf[c] = chosen;
        return chosen;
    }

    // Loads (and renders, when render is set) the glyph of c in one bit per
    // pixel; the face it came from, or null when no face has it.
    FT_Face Load(char32_t c, bool render) {
        const int k = FaceFor(c);
        if (k < 0) return nullptr;
        FT_Face face = faces[size_t(k)];
        const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
        // The face chosen through fontconfig's character set can still give index 0 in FreeType;
        // the character is then skipped.
        if (index == 0) return nullptr;
        FT_Int32 flags = FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
        if (render) flags |= FT_LOAD_RENDER;
        return FT_Load_Glyph(face, index, flags) == 0 ? face : nullptr;
    }
};

CTextRenderer::CTextRenderer() = default;
CTextRenderer::~CTextRenderer() = default;

bool CTextRenderer::Open(const std::string& family, int cellHeight) {
    // Dropping the old state first means a failed Open leaves the renderer closed rather than on
    // its previous font.
    impl_.reset();
    auto impl = std::make_unique<Impl>();
    impl->path = ResolveFace(family);
    if (impl->path.empty() || cellHeight <= 0) return false;
    if (FT_Init_FreeType(&impl->library) != 0) return false;
    impl->family = family;
    impl->cellHeight = cellHeight;
    FT_Face face = impl->OpenFace(impl->path.c_str(), 0);
    if (!face) return false;
    impl->faces.push_back(face);
    impl->facePaths.push_back(impl->path + "#0");
    // Adding 32 before shifting rounds 26.6 to the nearest pixel: an ascender of 1000 gives (1000
    // + 32) >> 6 = 16.
    impl->ascent = int((face->size->metrics.ascender + 32) >> 6);
    impl_ = std::move(impl);
    return true;
}

bool CTextRenderer::IsOpen() const { return impl_ != nullptr; }

const std::string& CTextRenderer::FacePath() const {
    // A static empty string keeps the returned reference valid while nothing is open.
    static const std::string none;
    return impl_ ? impl_->path : none;
}

int CTextRenderer::Width(const std::u32string& text) const {
    if (!impl_) return 0;
    long width = 0;
    for (char32_t c : text)
        if (FT_Face face = impl_->Load(c, false)) width += (face->glyph->advance.x + 32) >> 6;
    return int(width);
}

void CTextRenderer::Draw(uint32_t* surface, int width, int height, int x, int y, const std::u32string& text,
                         uint32_t rgb) const {
    if (!impl_ || !surface) return;
    long penX = x;
    // Putting the baseline one ascent below y makes (x, y) the top of the character cell.
    const int baseline = y + impl_->ascent;
    for (char32_t c : text) {
        FT_Face face = impl_->Load(c, true);
        if (!face) continue;
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        // Glyphs rendered in any other pixel mode are not drawn, but the pen still advances past
        // them.
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            const long left = penX + glyph->bitmap_left;
            // bitmap_top counts rows upward from the baseline, so it is subtracted to get the
            // surface row.
            const long top = baseline - glyph->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const long py = top + long(row);
                if (py < 0 || py >= height) continue;
                const unsigned char* bits = bitmap.buffer + long(row) * bitmap.pitch;
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    const long px = left + long(col);
                    if (px < 0 || px >= width) continue;
                    // The leftmost pixel is the high bit of each byte: column 10 is byte 1, mask
                    // 0x80 >> 2 = 0x20.
                    if (bits[col >> 3] & (0x80 >> (col & 7))) surface[py * width + px] = rgb;
                }
            }
        }
        penX += (glyph->advance.x + 32) >> 6;
    }
}

}  // namespace lumivale
