#pragma once
// A player for the menu tests over libdvdnav: runs a disc until it rests on
// a menu still, a title has played some blocks, or play stops; presses
// buttons and the remote's menu keys.

#include <dvdnav/dvdnav.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumivale::test {

// A player: runs the disc until it rests on a menu still, or a title has
// played for `stopAfterBlocks` blocks, or play stops.
class CPlayer {
public:
    explicit CPlayer(const std::string& disc) {
        opened_ = dvdnav_open(&nav_, disc.c_str()) == DVDNAV_STATUS_OK;
        if (opened_) dvdnav_set_readahead_flag(nav_, 0);
    }
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;
    ~CPlayer() {
        if (nav_) dvdnav_close(nav_);
    }
    bool Opened() const { return opened_; }

    enum class EStop { kMenuStill, kTitleBlocks, kStopped, kRunaway };
    EStop Run(long stopAfterBlocks = -1) {
        std::vector<uint8_t> block(DVD_VIDEO_LB_LEN);
        long titleBlocks = 0;
        for (long step = 0; step < 200000; ++step) {
            int32_t event = 0, len = 0;
            if (dvdnav_get_next_block(nav_, block.data(), &event, &len) != DVDNAV_STATUS_OK) return EStop::kStopped;
            switch (event) {
                case DVDNAV_STOP: return EStop::kStopped;
                case DVDNAV_WAIT: dvdnav_wait_skip(nav_); break;
                case DVDNAV_STILL_FRAME:
                    if (dvdnav_is_domain_vmgm(nav_) || dvdnav_is_domain_vtsm(nav_)) return EStop::kMenuStill;
                    dvdnav_still_skip(nav_);
                    break;
                case DVDNAV_BLOCK_OK: {
                    int32_t title = 0, part = 0;
                    if (dvdnav_is_domain_vts(nav_) &&
                        dvdnav_current_title_info(nav_, &title, &part) == DVDNAV_STATUS_OK && title > 0) {
                        if (titlesPlayed_.empty() || titlesPlayed_.back() != title) {
                            titlesPlayed_.push_back(title);
                            firstPart_ = part;
                        }
                        if (stopAfterBlocks >= 0 && ++titleBlocks >= stopAfterBlocks) return EStop::kTitleBlocks;
                    }
                    break;
                }
                default: break;
            }
        }
        return EStop::kRunaway;
    }
    int Buttons() {
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        return pci ? pci->hli.hl_gi.btn_ns : -1;
    }
    int Highlight() {
        int32_t button = 0;
        dvdnav_get_current_highlight(nav_, &button);
        return button;
    }
    bool Activate(int button) {
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        return pci && dvdnav_button_select(nav_, pci, button) == DVDNAV_STATUS_OK &&
               dvdnav_button_activate(nav_, pci) == DVDNAV_STATUS_OK;
    }
    // The remote's arrows: 'u', 'd', 'l' or 'r'; the button selected then.
    int Arrow(char direction) {
        pci_t* pci = dvdnav_get_current_nav_pci(nav_);
        if (!pci) return -1;
        switch (direction) {
            case 'u': dvdnav_upper_button_select(nav_, pci); break;
            case 'd': dvdnav_lower_button_select(nav_, pci); break;
            case 'l': dvdnav_left_button_select(nav_, pci); break;
            default: dvdnav_right_button_select(nav_, pci); break;
        }
        return Highlight();
    }
    bool MenuKey(DVDMenuID_t menu) { return dvdnav_menu_call(nav_, menu) == DVDNAV_STATUS_OK; }
    std::vector<int>& TitlesPlayed() { return titlesPlayed_; }
    // The chapter the last title entered started at.
    int FirstPart() const { return firstPart_; }
    bool InTitleSetMenu() { return dvdnav_is_domain_vtsm(nav_) != 0; }
    bool InTitleMenu() { return dvdnav_is_domain_vmgm(nav_) != 0; }

private:
    dvdnav_t* nav_ = nullptr;
    bool opened_ = false;
    std::vector<int> titlesPlayed_;
    int firstPart_ = 0;
};

}  // namespace lumivale::test
