#pragma once
// A small text rasteriser over FreeType and fontconfig: one face at one cell
// height, drawn without smoothing into 0xRRGGBB surfaces, so that every drawn
// pixel carries exactly the requested colour. Characters the face lacks (a
// Latin face meeting Chinese, say) come from the font fontconfig ranks best
// for the family among those that have them, at the same cell height.

#include <cstdint>
#include <memory>
#include <string>

namespace lumivale {

class CTextRenderer {
public:
    CTextRenderer();
    ~CTextRenderer();
    CTextRenderer(const CTextRenderer&) = delete;
    CTextRenderer& operator=(const CTextRenderer&) = delete;

    // Resolves family through fontconfig (for example "Arial" gives a
    // metric-compatible face) and sizes it so that ascent plus descent is
    // cellHeight pixels. False when no face could be loaded.
    bool Open(const std::string& family, int cellHeight);
    bool IsOpen() const;
    // The file fontconfig chose, for diagnostics.
    const std::string& FacePath() const;

    // Advance width in pixels of text; characters no font has are skipped.
    int Width(const std::u32string& text) const;
    // Draws text with the top-left corner of its character cell at (x, y),
    // clipped to the width x height surface.
    void Draw(uint32_t* surface, int width, int height, int x, int y, const std::u32string& text,
              uint32_t rgb) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumivale
