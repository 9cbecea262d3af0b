#include "slideshow/slide_show_project.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "core/profile_text.h"
#include "core/progress.h"
#include "core/ui_text.h"
#include "core/regular_file.h"
#include "slideshow/image_fx.h"
#include "slideshow/photo_slide_source.h"
#include "slideshow/slide_show_list.h"

namespace lumivale {

namespace {

// No real project comes near this; a larger file is not read into memory.
constexpr std::streamoff kMaxProjectBytes = 256LL * 1024 * 1024;

// The whole file read once, answering look-ups by the rules of the profile
// reader (first occurrence of a section, first matching key, an empty line
// ends the section, blanks allowed before '=', carriage returns dropped).
// A project of 800 photos needs about 5 000 look-ups: one read instead of one
// scan of the file per key.
class CProfileSnapshot {
public:
    bool Read(const std::string& file) {
        if (!IsRegularFileUpTo(file, uint64_t(kMaxProjectBytes))) return false;
        std::ifstream in(file, std::ios::binary);
        if (!in) return false;
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < 0 || size > kMaxProjectBytes) return false;
        in.seekg(0);
        std::string line;
        while (std::getline(in, line)) {
            std::erase(line, '\r');
            if (line.size() > 2 && line.front() == '[' && line.back() == ']')
                sections_.emplace(line.substr(1, line.size() - 2), lines_.size());
            lines_.push_back(std::move(line));
        }
        return true;
    }

    std::string Get(const std::string& section, const std::string& key, const std::string& def) const {
        const auto it = sections_.find(section);
        if (it == sections_.end()) return def;
        for (size_t i = it->second + 1; i < lines_.size(); ++i) {
            const std::string& line = lines_[i];
            if (line.empty()) break;
            if (line.compare(0, key.size(), key) != 0) continue;
            size_t p = key.size();
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
            if (p < line.size() && line[p] == '=') return line.substr(p + 1);
        }
        return def;
    }
    bool Has(const std::string& section) const { return sections_.count(section) != 0; }

private:
    std::vector<std::string> lines_;
    std::unordered_map<std::string, size_t> sections_;  // first header line of each section
};

std::string Section(const char* base, int number) { return base + std::to_string(number); }

// Reads the lists; music lengths are probed only when asked (the video job
// list needs only the photos' times).
bool ReadProject(const std::string& file, CSlideShowList& list, CProgress* progress, bool probeMusic,
                 CProjectProblem& problem) {
    CProfileSnapshot profile;
    if (!profile.Read(file)) {
        problem = {CProjectProblem::ECode::kCannotOpen, file};
        return false;
    }
    if (profile.Get("General", "ID", "") != kProjectId) {
        problem = {CProjectProblem::ECode::kNotProject, file};
        return false;
    }

    // A count within what a show holds gives the slides; one past it is
    // damage, and then the sections the file holds are the photos.
    const int counted = ParseDecimal(profile.Get("General", "PhotoCount", "0"));
    const bool countTrusted = counted >= 0 && counted <= kMaxSlides;
    const int photos = countTrusted ? counted : (counted < 0 ? 0 : kMaxSlides);
    const int music = std::clamp(ParseDecimal(profile.Get("General", "MusicCount", "0")), 0, kMaxMusicFiles);

    problem.countedPhotos = countTrusted ? counted : 0;
    problem.missingPhotos = 0;
    CSlideShowList loaded;
    if (progress && photos > 0) progress->SetCaption(GetText(text::kPhotosProgressTitle));
    for (int i = 1; i <= photos; ++i) {
        // A photo the count names without its section is a black slide of
        // the default times: files of other programs rely on the count.
        const std::string s = Section("Photo", i);
        if (!profile.Has(s)) {
            if (!countTrusted) continue;
            ++problem.missingPhotos;
        }
        const std::string path = profile.Get(s, "Path", "");
        loaded.AddPhoto(path);
        const size_t row = loaded.PhotoCount() - 1;
        loaded.SetPhotoText(row, kColShowTime, profile.Get(s, "ShowingTime", "5"));
        loaded.SetPhotoText(row, kColTransitionTime, profile.Get(s, "TransitionTime", "2"));
        loaded.SetTransitionType(row, LookupTransition(profile.Get(s, "TransitionType", "Auto")));
        loaded.SetPanZoomType(row, LookupPanZoom(profile.Get(s, "KenBurns", "Auto")));
        loaded.SetPhotoText(row, kColNarration, profile.Get(s, "WavePath", kNoNarration));
        if (progress) progress->Update(i, photos, GetText(text::kLoadingProgress));
    }
    for (int j = 1; j <= music; ++j) {
        if (!profile.Has(Section("Music", j))) continue;
        const std::string path = profile.Get(Section("Music", j), "Path", "None");
        if (probeMusic)
            loaded.AddMusicFile(path);
        else
            loaded.AddMusic(path, 0);
    }
    if (problem.missingPhotos > 0) problem.what = file;
    list = std::move(loaded);
    return true;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

bool CSlideShowProject::IsProjectPath(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".qxs";
}

bool CSlideShowProject::Format(const CSlideShowList& list, std::string& out, CProjectProblem& problem) {
    // The same lines the profile writer leaves after an emptied file and one
    // write per key: a blank start, then each section after an empty line.
    std::ostringstream o;
    o << "\n\n[General]\nID=" << kProjectId << "\nPhotoCount=" << list.PhotoCount()
      << "\nMusicCount=" << list.MusicCount() << "\n";
    for (size_t i = 0; i < list.PhotoCount(); ++i) {
        const auto& row = list.Photo(i);
        for (const std::string& value : row) {
            if (HasLineBreak(value)) {
                problem = {CProjectProblem::ECode::kPathHasLineBreak, value};
                return false;
            }
        }
        const char* panZoom = PanZoomName(list.PanZoomType(i));
        const char* transition = TransitionName(list.TransitionType(i));
        o << "\n[Photo" << i + 1 << "]\nPath=" << row[kColPath] << "\nWavePath=" << row[kColNarration]
          << "\nShowingTime=" << row[kColShowTime] << "\nTransitionTime=" << row[kColTransitionTime]
          << "\nKenBurns=" << (panZoom ? panZoom : "None") << "\nTransitionType=" << (transition ? transition : "None")
          << "\n";
    }
    for (size_t j = 0; j < list.MusicCount(); ++j) {
        const std::string& path = list.Music(j)[kColMusicPath];
        if (HasLineBreak(path)) {
            problem = {CProjectProblem::ECode::kPathHasLineBreak, path};
            return false;
        }
        o << "\n[Music" << j + 1 << "]\nPath=" << path << "\n";
    }
    out = o.str();
    return true;
}

bool CSlideShowProject::Save(const std::string& file, const CSlideShowList& list, CProjectProblem& problem) {
    std::string text;
    if (!Format(list, text, problem)) return false;

    if (!ReplaceFileContents(file, text)) {
        problem = {CProjectProblem::ECode::kCannotWrite, file};
        return false;
    }
    return true;
}

bool CSlideShowProject::Load(const std::string& file, CSlideShowList& list, CProgress* progress, CProjectProblem& problem) {
    return ReadProject(file, list, progress, true, problem);
}

bool CSlideShowProject::ProbeLength(const std::string& file, int& seconds, CProjectProblem& problem) {
    CSlideShowList list;
    if (!ReadProject(file, list, nullptr, false, problem)) return false;
    seconds = list.TotalSeconds();
    return true;
}

bool CSlideShowProject::BuildSource(const std::string& file, CPhotoSlideSource& source, CProjectProblem& problem) {
    CSlideShowList list;
    if (!ReadProject(file, list, nullptr, false, problem)) return false;
    list.FillSource(source);
    return true;
}

}  // namespace lumivale
